/*
 * Checks how the panel behaves when its settings file cannot be written or cannot be parsed. SetUp
 * writes calibrations for two applications into a real INI file in a temporary folder, and
 * openPanel then builds the app over a fresh QSettings on that file; openPanel must run before any
 * call on app. The write-fault test turns each fault on only around one save, and checks that the
 * zones apply for the session while the file's bytes stay the same. The damage test corrupts the
 * file and expects checkSettingsFile to copy it aside and report it, while an intact file must
 * produce neither a copy nor a message.
 */
#include "app/bridge_app.h"
#include "app/calibration/calibration_window.h"
#include "fake_window_source.h"
#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"
#include "profiles/preflight.h"
#include "scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>

namespace zix {
namespace {

const QString kApplication = QStringLiteral("org.mixxx.Mixxx");
const QString kOtherApplication = QStringLiteral("org.example.Other");

DJCalibration calibrationWithAspect(double aspect) {
    // The two aspects, 1.5 for kApplication and 1.25 for kOtherApplication, let a reader tell the
    // two stored entries apart.
    return DJCalibration::fromFrames(CalibrationAudit::presets(2), aspect);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A fatal assertion here only leaves this helper; the calling test carries on after it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The panel over a real settings file that already holds the DJ's calibrations; the DJ
// window is a stand-in, only the settings file is under test.
class SettingsFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("ZIX Sidekare.conf"));
        // This reader goes out of scope at the end of SetUp, after the store that uses it, and its
        // destruction writes the entries to disk before openPanel reads the path.
        QSettings earlier(path, QSettings::IniFormat);
        CalibrationStore store(earlier);
        ASSERT_TRUE(saveCalibration(store, DJSoftware::mixxx, kApplication, 2,
                                    calibrationWithAspect(1.5)));
        ASSERT_TRUE(saveCalibration(store, DJSoftware::mixxx, kOtherApplication, 2,
                                    calibrationWithAspect(1.25)));
    }

    // The app holds a raw pointer to settings through Platform, so it must go first.
    void TearDown() override {
        app.reset();
        settings.reset();
    }

    void openPanel() {
        // A new QSettings on each open reads the file as it is now, including bytes written by
        // writeBytes.
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        Platform platform;
        platform.windows = &windows;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        // A fixed clock: this same millisecond count is formatted into the name the damage test
        // expects for the copy.
        platform.now = [] { return qint64(1'765'940'000'000); };
        app = std::make_unique<BridgeApp>(std::move(platform));
        app->buildPanel();
        app->setup.software = DJSoftware::mixxx;
        app->setup.deckCount = 2;
        // The selected window's identity carries kApplication, so saves and restores go under its
        // key and kOtherApplication's entry stays as a witness.
        app->tracking.selectedTarget = DJWindowIdentity{77, 1234, kApplication};
        app->tracking.windowID = 77;
        app->tracking.selectedApplicationName = QStringLiteral("Mixxx");
    }

    // The editor's save of two frames drawn on a window of this aspect.
    void saveZones(double aspect) {
        const CalibrationContext context{*app->tracking.selectedTarget, DJSoftware::mixxx, 2,
                                         app->tracking.calibrationRevision, aspect};
        app->saveDrawnZones(context, CalibrationAudit::presets(2));
    }

    // The calibration a fresh reader of the file finds for an application.
    std::optional<RestoredCalibration> storedFor(const QString& file, const QString& id) {
        QSettings reader(file, QSettings::IniFormat);
        CalibrationStore store(reader);
        return zix::restoreCalibration(store, DJSoftware::mixxx, id, 2);
    }

    QTemporaryDir folder;
    QString path;
    FakeWindowSource windows;
    ScriptedDialogs dialogs;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<BridgeApp> app;
};

// Every write fails while the fault holds, whoever runs the test (root ignores file modes,
// not file size limits or another user's rights).
struct WriteFault {
    const char* what;
    std::function<void(const QString& folder, const QString& file)> start;
    std::function<void(const QString& folder, const QString& file)> end;
};

// Shared by the start and end of the disk-full fault, so end only restores a limit that start
// saved.
rlimit savedFileSizeLimit{};

const WriteFault writeFaults[] = {
        {"disk full",
         [](const QString&, const QString&) {
             // When the process exceeds the size limit it is sent SIGXFSZ, which kills it by
             // default; with the signal ignored, the write fails instead.
             std::signal(SIGXFSZ, SIG_IGN);
             getrlimit(RLIMIT_FSIZE, &savedFileSizeLimit);
             rlimit none = savedFileSizeLimit;
             // A soft limit of 0 makes any write that grows a file fail. The hard limit is kept,
             // so end can raise the soft limit back.
             none.rlim_cur = 0;
             setrlimit(RLIMIT_FSIZE, &none);
         },
         [](const QString&, const QString&) { setrlimit(RLIMIT_FSIZE, &savedFileSizeLimit); }},
        {"read-only file and folder",
         [](const QString& folder, const QString& file) {
             ::chmod(QFile::encodeName(file).constData(), 0444);
             ::chmod(QFile::encodeName(folder).constData(), 0555);
             // Root ignores file modes, so only the effective user is changed. The real user stays
             // 0, which is why end checks getuid to switch back.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::seteuid(65534), 0);
             }
         },
         [](const QString& folder, const QString& file) {
             // The effective user goes back to root first, so that the chmod calls below can
             // restore the owner's rights.
             if (::getuid() == 0) {
                 ASSERT_EQ(::seteuid(0), 0);
             }
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             ::chmod(QFile::encodeName(file).constData(), 0600);
         }},
};

TEST_F(SettingsFaultTest, UnwritableFileKeepsWhatWasStoredAndSaysTheZonesWillNotLast) {
    // Both faults run in one test body; app and settings are reset at the end of each round, so
    // every round opens the panel afresh.
    for (const WriteFault& fault : writeFaults) {
        SCOPED_TRACE(fault.what);
        const QByteArray before = fileBytes(path);
        openPanel();
        app->restoreCalibration();
        // Confirms the restore read 1.5 from the file before the fault begins.
        EXPECT_EQ(app->tracking.calibratedAspect, 1.5);

        // The fault holds only around the save, so the checks below run with normal rights.
        fault.start(folder.path(), path);
        saveZones(2.0);
        fault.end(folder.path(), path);

        // Applied for this session, and the DJ is told they will not outlive it.
        EXPECT_EQ(app->tracking.calibratedAspect, 2.0);
        EXPECT_EQ(app->controls.statusLabel->text(),
                  QStringLiteral("Zones appliquées, mais le fichier de réglages %1 ne peut pas "
                                 "être écrit : elles seront perdues à la fermeture. Chargez vos "
                                 "morceaux puis cliquez Tester le réglage avant de démarrer.")
                          .arg(path));
        EXPECT_TRUE(app->journal.lastDiagnostic.contains(QStringLiteral("perdues à la fermeture")));
        // What the file held is whole.
        EXPECT_EQ(fileBytes(path), before);
        ASSERT_TRUE(storedFor(path, kOtherApplication));
        EXPECT_EQ(storedFor(path, kOtherApplication)->aspect, 1.25);

        app.reset();
        settings.reset();
        // Writable again: the fresh zones of the earlier session were never promised.
        openPanel();
        // With the file writable again, a save gets the ordinary success message.
        saveZones(1.5);
        EXPECT_TRUE(app->controls.statusLabel->text().startsWith(
                QStringLiteral("Zones enregistrées.")));
        app.reset();
        settings.reset();
    }
}

// Damage of the kinds a crash or a hand edit leaves, each making QSettings skip entries it
// would then drop from the file at its next write.
struct Damage {
    const char* what;
    std::function<QByteArray(const QByteArray&)> apply;
};

const Damage damages[] = {
        {"a line with an open quote swallows the lines after it",
         [](const QByteArray& bytes) {
             QByteArray damaged = bytes;
             // The inserted line goes right after the first newline; with no newline, indexOf
             // gives -1 and it goes at the very start.
             damaged.insert(damaged.indexOf('\n') + 1, "note=\"half written\n");
             return damaged;
         }},
        {"a block of NUL bytes left by a crash",
         [](const QByteArray& bytes) { return QByteArray(64, '\0') + bytes; }},
        {"a section header cut short",
         [](const QByteArray& bytes) { return bytes + "[broken\nkey=1\n"; }},
};

TEST_F(SettingsFaultTest, DamagedFileIsCopiedAsideBeforeTheFirstWriteAndTheDjIsTold) {
    // Each damage is applied to the intact bytes, so damages never stack across rounds.
    const QByteArray intact = fileBytes(path);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const QByteArray damaged = damage.apply(intact);
        writeBytes(path, damaged);
        openPanel();
        app->checkSettingsFile();

        // Built from the same fixed clock value given as platform.now, hence a known name.
        const QString copy = path + QStringLiteral(".damaged-") +
                             QDateTime::fromMSecsSinceEpoch(1'765'940'000'000)
                                     .toString(QStringLiteral("yyyyMMdd-hhmmss"));
        const QString told = QStringLiteral(
                                     "Le fichier de réglages %1 est endommagé : une copie est "
                                     "gardée dans %2. Les zones qui n’ont pas pu être lues sont à "
                                     "tracer à nouveau.")
                                     .arg(path, copy);
        EXPECT_EQ(app->controls.statusLabel->text(), told);
        EXPECT_EQ(app->journal.lastDiagnostic, told);
        EXPECT_EQ(fileBytes(copy), damaged);

        // The next save rewrites the file; the copy still holds every stored entry.
        saveZones(2.0);
        // Forces the write, so the fresh reader in storedFor sees the saved aspect.
        settings->sync();
        EXPECT_EQ(storedFor(path, kApplication)->aspect, 2.0);
        EXPECT_EQ(fileBytes(copy), damaged);
        const QByteArray otherKey =
                calibrationKey(DJSoftware::mixxx, kOtherApplication, 2).toUtf8();
        // The copy still holds the other application's key, whatever the rewritten file kept.
        EXPECT_TRUE(fileBytes(copy).contains(otherKey));

        app.reset();
        settings.reset();
        // With a fixed clock, every round names its copy alike, so it must be gone before the next
        // round.
        ASSERT_TRUE(QFile::remove(copy));
    }
}

TEST_F(SettingsFaultTest, SoundFileIsNeitherCopiedNorReported) {
    openPanel();
    app->controls.statusLabel->setText(QStringLiteral("avant"));
    app->checkSettingsFile();
    EXPECT_EQ(app->controls.statusLabel->text(), QStringLiteral("avant"));
    // Only the settings file in the folder proves no copy was made.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"ZIX Sidekare.conf"});
}

}  // namespace
}  // namespace zix
