/*
 * Tests CalibrationStore and the free functions saveCalibration, restoreCalibration,
 * storedCalibrationOrigin and calibrationKey against a real INI settings file in a temporary
 * directory. Each test writes through the store or straight into QSettings, usually calls reopen()
 * so the next read comes from disk rather than from memory, and then checks what
 * restoreCalibration returns and which keys the file holds. They cover keys kept apart by
 * software, application identifier and deck count, refusal of invalid calibrations and unusable
 * stored data, and the one-way migration of the older rekordbox entries. They also cover escaping
 * of awkward identifiers, the recorded origin of the last save, and damaged or unwritable files.
 */
#include "profiles/calibration_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zix {
namespace {

// The application identifier that, together with DJSoftware::rekordbox and 2 decks, is expected to
// pick up the older rekordbox entries; other identifiers such as "process:77" are not.
const QString kRekordboxBundle = QStringLiteral("com.pioneerdj.rekordboxdj");

// A real settings file in a fresh directory; reopen() reads it back from disk.
class CalibrationStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        reopen();
    }

    QString path() const { return directory_.filePath(QStringLiteral("settings.conf")); }

    // The order matters: the store goes first because it was built from the QSettings about to be
    // destroyed, and sync() flushes pending values so the new QSettings reads them back. On the
    // first call from SetUp there is no QSettings yet, so nothing is synced.
    void reopen() {
        store_.reset();
        if (settings_) {
            settings_->sync();
        }
        settings_.reset();
        settings_ = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        store_ = std::make_unique<CalibrationStore>(*settings_);
    }

    QSettings& settings() { return *settings_; }
    CalibrationStore& store() { return *store_; }

    // Two rectangles as x, y, width, height fractions of the image, with right edges at 0.5 and
    // 0.9, so both fit; passing aspect 0 gives a calibration that is refused.
    static DJCalibration twoDecks(double aspect = 1.6) {
        return DJCalibration{{{0.1, 0.5, 0.4, 0.3}, {0.5, 0.5, 0.4, 0.3}}, aspect};
    }

    // Writes the older rekordbox keys directly, bypassing the store. The second rectangle ends at
    // 0.52 + 0.45 = 0.97, inside the image, so these entries are valid.
    void writeLegacy(double aspect = 1.6) {
        settings().setValue(QStringLiteral("rekordboxRegions"),
                            QVariantList{QVariantList{0.02, 0.7, 0.45, 0.2},
                                         QVariantList{0.52, 0.7, 0.45, 0.2}});
        settings().setValue(QStringLiteral("rekordboxAspect"), aspect);
        settings().sync();
        reopen();
    }

private:
    QTemporaryDir directory_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<CalibrationStore> store_;
};

TEST_F(CalibrationStoreTest, SavedCalibrationIsRestoredFromDisk) {
    ASSERT_TRUE(saveCalibration(store(), DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2,
                                twoDecks()));
    // Reading after reopen() proves the calibration reached the file, not just the in-memory
    // settings.
    reopen();
    const auto restored =
            restoreCalibration(store(), DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->regions, twoDecks().regions());
    EXPECT_EQ(restored->aspect, 1.6);
    // The key is stored as calibrationKey gives it, dots and all.
    EXPECT_EQ(settings().allKeys(),
              QStringList{QStringLiteral("zix.dj.calibration.v6.mixxx.org.mixxx.Mixxx.2")});
}

TEST_F(CalibrationStoreTest, KnowsWhetherAnyCalibrationIsStored) {
    // Other settings are not calibrations.
    settings().setValue(QStringLiteral("windowGeometry"), 3);
    // This key starts like a calibration key but lacks the versioned software, identifier and deck
    // parts, so it must not count.
    settings().setValue(QStringLiteral("zix.dj.calibrationNotes"), QStringLiteral("x"));
    EXPECT_FALSE(store().holdsAnyCalibration());
    // Two rectangles for three decks is refused, so this save stores nothing and leaves the answer
    // unchanged.
    EXPECT_FALSE(saveCalibration(store(), DJSoftware::mixxx, QStringLiteral("app"), 3, twoDecks()));
    EXPECT_FALSE(store().holdsAnyCalibration());

    ASSERT_TRUE(saveCalibration(store(), DJSoftware::serato, QStringLiteral("a/b"), 2, twoDecks()));
    reopen();
    EXPECT_TRUE(store().holdsAnyCalibration());
}

TEST_F(CalibrationStoreTest, OlderRekordboxEntriesCountAsACalibration) {
    writeLegacy();
    EXPECT_TRUE(store().holdsAnyCalibration());
}

TEST_F(CalibrationStoreTest, InvalidCalibrationIsNotSaved) {
    EXPECT_FALSE(saveCalibration(store(), DJSoftware::mixxx, QStringLiteral("app"), 3, twoDecks()));
    // Valid deck count but aspect 0: refused for a second, independent reason.
    EXPECT_FALSE(
            saveCalibration(store(), DJSoftware::mixxx, QStringLiteral("app"), 2, twoDecks(0)));
    EXPECT_TRUE(settings().allKeys().isEmpty());
}

TEST_F(CalibrationStoreTest, CalibrationsAreIsolated) {
    ASSERT_TRUE(saveCalibration(store(), DJSoftware::other, QStringLiteral("app.one"), 2,
                                twoDecks(1.5)));
    reopen();
    struct Row {
        const char* label;
        DJSoftware software;
        QString applicationID;
        int deckCount;
        bool found;
    };
    // Only the exact software, identifier and deck count triple finds the entry. A prefix ("app")
    // or a different case ("App.one") is another key, and each deck count has a key of its own.
    const Row rows[] = {
            {"same key", DJSoftware::other, QStringLiteral("app.one"), 2, true},
            {"other application", DJSoftware::other, QStringLiteral("app.two"), 2, false},
            {"other software", DJSoftware::mixxx, QStringLiteral("app.one"), 2, false},
            {"3 decks reads its own key", DJSoftware::other, QStringLiteral("app.one"), 3, false},
            {"4 decks", DJSoftware::other, QStringLiteral("app.one"), 4, false},
            {"prefix of the identifier", DJSoftware::other, QStringLiteral("app"), 2, false},
            {"case differs", DJSoftware::other, QStringLiteral("App.one"), 2, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(restoreCalibration(store(), row.software, row.applicationID, row.deckCount)
                          .has_value(),
                  row.found)
                << row.label;
    }
}

TEST_F(CalibrationStoreTest, ValidFor2DecksIsNotRestoredFor3) {
    // Stored bytes under the 3-deck key that hold a 2-deck layout are not valid for 3.
    store().write(calibrationKey(DJSoftware::other, QStringLiteral("app"), 3),
                  *twoDecks().toJson());
    EXPECT_FALSE(restoreCalibration(store(), DJSoftware::other, QStringLiteral("app"), 3));
}

TEST_F(CalibrationStoreTest, UnusableStoredDataRestoresNothing) {
    const QString key = calibrationKey(DJSoftware::traktor, QStringLiteral("app"), 2);
    // Each value is refused for a different reason: not JSON, one rectangle for two decks, aspect
    // 0, aspect as a JSON string, empty bytes, a QString instead of a QByteArray, and an integer.
    const QVariant values[] = {
            QByteArray("not json"),
            QByteArray(R"({"rectangles":[[0.1,0.5,0.4,0.3]],"aspect":1.6})"),  // one deck
            QByteArray(R"({"rectangles":[[0,0,1,1],[0,0,1,1]],"aspect":0})"),
            QByteArray(R"({"rectangles":[[0,0,1,1],[0,0,1,1]],"aspect":"1"})"),
            QByteArray(),
            QString::fromUtf8(*twoDecks().toJson()),  // text, not data
            QVariant(42),
    };
    for (const QVariant& value : values) {
        // storedKey maps the calibration key to the settings key the store uses, so the bad value
        // lands exactly where restoreCalibration looks.
        settings().setValue(CalibrationStore::storedKey(key), value);
        settings().sync();
        reopen();
        EXPECT_FALSE(restoreCalibration(store(), DJSoftware::traktor, QStringLiteral("app"), 2))
                << value.toString().toStdString();
    }
}

TEST_F(CalibrationStoreTest, LegacyMigrationHappensOnceAndOnlyForRekordbox) {
    writeLegacy();
    // Other identifiers, software or deck counts never read the older entries.
    EXPECT_FALSE(
            restoreCalibration(store(), DJSoftware::rekordbox, QStringLiteral("process:77"), 2));
    EXPECT_FALSE(restoreCalibration(store(), DJSoftware::rekordbox, kRekordboxBundle, 3));
    EXPECT_FALSE(restoreCalibration(store(), DJSoftware::other, kRekordboxBundle, 2));
    // Still only the two older keys: the refused lookups above wrote no new entry.
    EXPECT_EQ(settings().allKeys().size(), 2);

    const auto migrated = restoreCalibration(store(), DJSoftware::rekordbox, kRekordboxBundle, 2);
    ASSERT_TRUE(migrated.has_value());
    EXPECT_EQ(migrated->regions,
              (std::vector<Rect>{{0.02, 0.7, 0.45, 0.2}, {0.52, 0.7, 0.45, 0.2}}));
    EXPECT_EQ(migrated->aspect, 1.6);

    // The new key now holds it; the older entries stay but are no longer consulted.
    reopen();
    const QString key = calibrationKey(DJSoftware::rekordbox, kRekordboxBundle, 2);
    const auto stored = store().data(key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(DJCalibration::fromJson(*stored)->regions(), migrated->regions);
    EXPECT_TRUE(settings().contains(QStringLiteral("rekordboxRegions")));
    // Changing the older entries after migration must not change the result, because the new key
    // is read first.
    settings().setValue(QStringLiteral("rekordboxRegions"),
                        QVariantList{QVariantList{0, 0, 0.5, 1}, QVariantList{0.5, 0, 0.5, 1}});
    EXPECT_EQ(restoreCalibration(store(), DJSoftware::rekordbox, kRekordboxBundle, 2), migrated);
}

TEST_F(CalibrationStoreTest, LegacyEntriesOfTheWrongShapeAreIgnored) {
    struct Row {
        const char* label;
        QVariant regions;
        QVariant aspect;
    };
    const QVariantList good{QVariantList{0.02, 0.7, 0.45, 0.2}, QVariantList{0.52, 0.7, 0.45, 0.2}};
    // "outside the image" fails because its second rectangle ends at 0.72 + 0.45 = 1.17, past 1.
    const Row rows[] = {
            {"missing aspect reads as 0", good, QVariant()},
            {"negative aspect", good, -1.0},
            {"aspect text", good, QStringLiteral("wide")},
            {"flat list", QVariantList{0.02, 0.7, 0.45, 0.2}, 1.6},
            {"text inside",
             QVariantList{QVariantList{0.02, 0.7, 0.45, 0.2},
                          QVariantList{QStringLiteral("0.52"), 0.7, 0.45, 0.2}},
             1.6},
            {"one rectangle", QVariantList{QVariantList{0.02, 0.7, 0.45, 0.2}}, 1.6},
            {"outside the image",
             QVariantList{QVariantList{0.02, 0.7, 0.45, 0.2}, QVariantList{0.72, 0.7, 0.45, 0.2}},
             1.6},
            {"not a list", QStringLiteral("0.02,0.7,0.45,0.2"), 1.6},
    };
    for (const Row& row : rows) {
        // Clearing keeps one row's values from leaking into the next; a row with an invalid aspect
        // leaves the aspect key absent altogether.
        settings().clear();
        settings().setValue(QStringLiteral("rekordboxRegions"), row.regions);
        if (row.aspect.isValid()) {
            settings().setValue(QStringLiteral("rekordboxAspect"), row.aspect);
        }
        settings().sync();
        reopen();
        EXPECT_FALSE(restoreCalibration(store(), DJSoftware::rekordbox, kRekordboxBundle, 2))
                << row.label;
        // A refused migration must also leave no entry under the new key.
        EXPECT_FALSE(store().data(calibrationKey(DJSoftware::rekordbox, kRekordboxBundle, 2)))
                << row.label;
    }
}

TEST_F(CalibrationStoreTest, LegacyIntegersAndTextAspectFromDiskMigrate) {
    // A settings file keeps the aspect as text; whole-number coordinates come back as ints.
    settings().setValue(QStringLiteral("rekordboxRegions"),
                        QVariantList{QVariantList{0, 0, 0.5, 1}, QVariantList{0.5, 0, 0.5, 1}});
    settings().setValue(QStringLiteral("rekordboxAspect"), QStringLiteral("1.25"));
    settings().sync();
    reopen();
    const auto migrated = restoreCalibration(store(), DJSoftware::rekordbox, kRekordboxBundle, 2);
    ASSERT_TRUE(migrated.has_value());
    // The aspect read back as the text "1.25" is converted to the number 1.25.
    EXPECT_EQ(migrated->aspect, 1.25);
}

TEST_F(CalibrationStoreTest, InvalidNewEntryFallsBackToLegacy) {
    writeLegacy();
    // Bytes that do not parse under the new key must not block falling back to the older entries.
    store().write(calibrationKey(DJSoftware::rekordbox, kRekordboxBundle, 2), "garbage");
    const auto migrated = restoreCalibration(store(), DJSoftware::rekordbox, kRekordboxBundle, 2);
    ASSERT_TRUE(migrated.has_value());
    // After the fallback the new key holds valid JSON again, replacing "garbage".
    EXPECT_TRUE(DJCalibration::fromJson(
            *store().data(calibrationKey(DJSoftware::rekordbox, kRekordboxBundle, 2))));
}

TEST_F(CalibrationStoreTest, AwkwardApplicationIdentifiersStayApart) {
    const QString identifiers[] = {
            QStringLiteral("com.pioneerdj.rekordboxdj"),
            QStringLiteral("process:4242"),
            QStringLiteral("a/b"),
            QStringLiteral("a//b"),
            QStringLiteral("a\\b"),
            QStringLiteral("a%2Fb"),
            QStringLiteral("a%5Cb"),
            QStringLiteral("/lead"),
            QStringLiteral("trail/"),
            QStringLiteral("../up"),
            QStringLiteral("General"),
            QStringLiteral(""),
            QStringLiteral("é ü=;#[x],\"q\""),
            QStringLiteral("line\nbreak"),
            QStringLiteral("a.b"),
            QStringLiteral("a"),
    };
    // Each identifier gets its own aspect (1.0, 1.25, 1.5, …), so a collision between two keys
    // would show as a wrong aspect on read-back.
    double aspect = 1.0;
    for (const QString& id : identifiers) {
        ASSERT_TRUE(saveCalibration(store(), DJSoftware::other, id, 2, twoDecks(aspect)))
                << id.toStdString();
        aspect += 0.25;
    }
    reopen();
    // No identifier opened a settings group, and each one reads back its own calibration.
    EXPECT_TRUE(settings().childGroups().isEmpty())
            << settings().childGroups().join(u' ').toStdString();
    // One key per identifier, so no two identifiers, including the empty one, share a stored key.
    EXPECT_EQ(settings().allKeys().size(), static_cast<int>(std::size(identifiers)));
    aspect = 1.0;
    for (const QString& id : identifiers) {
        const auto restored = restoreCalibration(store(), DJSoftware::other, id, 2);
        ASSERT_TRUE(restored.has_value()) << id.toStdString();
        EXPECT_EQ(restored->aspect, aspect) << id.toStdString();
        aspect += 0.25;
    }
    // The stored key of an ordinary identifier is the calibration key itself.
    EXPECT_TRUE(settings().contains(
            calibrationKey(DJSoftware::other, QStringLiteral("com.pioneerdj.rekordboxdj"), 2)));
    // Worked example: '/' becomes %2F, '\' becomes %5C and '%' becomes %25, while dots stay. That
    // is why "a%2Fb" (stored as a%252Fb) and "a/b" (stored as a%2Fb) do not collide.
    EXPECT_EQ(CalibrationStore::storedKey(QStringLiteral("x.a/b\\c%d")),
              QStringLiteral("x.a%2Fb%5Cc%25d"));
}

TEST_F(CalibrationStoreTest, TheLastSaveTellsWhoMadeTheCalibration) {
    const QString app = QStringLiteral("org.mixxx.Mixxx");
    const auto origin = [&] { return storedCalibrationOrigin(store(), DJSoftware::mixxx, app, 2); };
    // Nothing has been saved yet, so there is no origin.
    EXPECT_EQ(origin(), std::nullopt);
    // Automatic, then drawn, then automatic again: going back proves each save overwrites the
    // origin instead of keeping the first or the manual one.
    const struct {
        CalibrationOrigin saved;
    } saves[] = {{CalibrationOrigin::automatic},
                 {CalibrationOrigin::drawn},
                 {CalibrationOrigin::automatic}};
    for (const auto& save : saves) {
        ASSERT_TRUE(saveCalibration(store(), DJSoftware::mixxx, app, 2, twoDecks(), save.saved));
        reopen();
        EXPECT_EQ(origin(), save.saved);
    }
    // Another deck count has its own.
    EXPECT_EQ(storedCalibrationOrigin(store(), DJSoftware::mixxx, app, 3), std::nullopt);
}

TEST_F(CalibrationStoreTest, DamagedSettingsFileStillSavesAndKeepsWhatItCanRead) {
    ASSERT_TRUE(saveCalibration(store(), DJSoftware::mixxx, QStringLiteral("kept"), 2, twoDecks()));
    reopen();
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Appends an unclosed section header and a stray quote to the file, so the INI parser
        // fails on it.
        file.write("[broken\nkey=1\n\"bad\n");
    }
    reopen();
    // Reads the keys before checking status(), so that status() reflects the parse of the damaged
    // file.
    settings().allKeys();
    EXPECT_EQ(settings().status(), QSettings::FormatError);
    // Saving still succeeds on a file that failed to parse, and the earlier "kept" entry survives
    // the rewrite.
    EXPECT_TRUE(saveCalibration(store(), DJSoftware::mixxx, QStringLiteral("new"), 2, twoDecks(2)));
    reopen();
    EXPECT_TRUE(restoreCalibration(store(), DJSoftware::mixxx, QStringLiteral("kept"), 2));
    EXPECT_EQ(restoreCalibration(store(), DJSoftware::mixxx, QStringLiteral("new"), 2)->aspect, 2);
}

TEST_F(CalibrationStoreTest, UnwritableStoreReportsFailure) {
    // A directory where the settings file should be makes every write fail.
    const QString blocked = path() + QStringLiteral(".blocked");
    ASSERT_TRUE(QDir().mkpath(blocked));
    // A QSettings whose path is a directory can never write its file.
    QSettings settings(blocked, QSettings::IniFormat);
    CalibrationStore store(settings);
    // The calibration itself is valid, so the false result can only come from the write failing to
    // reach disk.
    EXPECT_FALSE(saveCalibration(store, DJSoftware::mixxx, QStringLiteral("app"), 2, twoDecks()));
}

}  // namespace
}  // namespace zix
