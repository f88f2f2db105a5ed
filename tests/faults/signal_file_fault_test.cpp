#include "app/bridge_app.h"
#include "fake_window_source.h"
#include "heartbeat.h"
#include "scripted_dialogs.h"
#include "signal/audible_signal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zix {
namespace {

const QString kNoSignal = QStringLiteral(
        "Aucun adaptateur audio actif. Choisissez la platine à suivre : la lecture de ses titres "
        "fonctionne sans adaptateur.");

constexpr qint64 kOneGigabyte = qint64(1) << 30;

// The panel with a chosen adapter file, read by the real signal reader; the DJ window and
// the page's event are stand-ins, only the file is under test.
class SignalFileFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        Platform platform;
        platform.windows = &windows;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        platform.now = [] { return kNow; };
        app = std::make_unique<BridgeApp>(std::move(platform));
        app->buildPanel();
        app->tracking.selectedTarget =
                DJWindowIdentity{77, 1234, QStringLiteral("org.mixxx.Mixxx")};
        app->tracking.windowID = 77;
        app->tracking.selectedProcessStarted = QStringLiteral("1699999000123");
        app->page.eventId = QStringLiteral("ev-42");
        app->page.catalogKey = QStringLiteral("catalog-7");
        chosen = folder.filePath(QStringLiteral("adapter.zixlive"));
        fresh = freshSignal();
    }

    QByteArray freshSignal() const {
        AudibleSignal signal;
        signal.scope = *app->signalScope();
        signal.audibleDeck = 2;
        signal.observedAt = kNow - 500;
        return signal.encode();
    }

    // The adapter's file, written whole under its name in one step.
    void writeFresh(const QString& path) const {
        const QString staging = path + QStringLiteral(".part");
        QFile file(staging);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(fresh), fresh.size());
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(staging).constData(),
                           QFile::encodeName(path).constData()),
                  0);
    }

    // Auto switched on by the DJ with the adapter file chosen.
    void switchAutoOn() {
        app->setup.signalURL = chosen;
        if (!app->controls.audibleToggle->isChecked()) {
            app->controls.audibleToggle->click();
        }
    }

    static constexpr qint64 kNow = 1'765'940'000'000;
    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    FakeWindowSource windows;
    ScriptedDialogs dialogs;
    std::unique_ptr<BridgeApp> app;
    QString chosen;
    QByteArray fresh;
};

struct Replacement {
    const char* what;
    std::function<void(const QString& path)> make;
};

const Replacement replacements[] = {
        {"a directory", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"a 1 GB file",
         [](const QString& path) {
             // Sparse: one byte at the end; reading it whole would take a gigabyte of memory.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(kOneGigabyte));
         }},
        {"nothing (deleted)", [](const QString&) {}},
};

void removeAny(const QString& path) {
    if (!QFile::remove(path)) {
        QDir().rmdir(path);
    }
}

TEST_F(SignalFileFaultTest, ReplacedAdapterFileTurnsAutoOffWithoutHoldingThePanel) {
    for (const Replacement& replacement : replacements) {
        SCOPED_TRACE(replacement.what);
        writeFresh(chosen);
        switchAutoOn();
        ASSERT_TRUE(app->controls.audibleToggle->isChecked());
        ASSERT_TRUE(app->readSignal());

        removeAny(chosen);
        replacement.make(chosen);
        Heartbeat heartbeat;
        // The DJ switches Auto off and on again; the tick reads the file too.
        app->controls.audibleToggle->click();
        app->controls.audibleToggle->click();
        const std::optional<AudibleSignal> read = app->readSignal();
        QCoreApplication::processEvents();

        EXPECT_LT(heartbeat.longestGapMs(), kLongestHoldMs);
        EXPECT_FALSE(read);
        EXPECT_FALSE(app->controls.audibleToggle->isChecked());
        EXPECT_TRUE(app->controls.modePicker->isEnabled());
        EXPECT_EQ(app->controls.statusLabel->text(), kNoSignal);
        // The choice is kept: once the adapter writes again, Auto follows it.
        EXPECT_EQ(app->setup.signalURL, chosen);
        removeAny(chosen);
        writeFresh(chosen);
        app->controls.audibleToggle->click();
        EXPECT_TRUE(app->controls.audibleToggle->isChecked());
        EXPECT_EQ(app->readSignal()->audibleDeck, 2);
        removeAny(chosen);
    }
}

// The adapter's file deleted, made a directory or a 1 GB file and written again, over and
// over, while the panel reads it: whatever moment a change falls on (after the file is
// opened, between its size and its bytes), a read gives the signal or nothing, at once.
TEST_F(SignalFileFaultTest, FileChangingUnderTheReaderGivesTheSignalOrNothing) {
    const QString large = folder.filePath(QStringLiteral("kept-large.zixlive"));
    const QString signal = folder.filePath(QStringLiteral("kept-signal.zixlive"));
    replacements[1].make(large);
    writeFresh(signal);

    std::atomic<bool> stop = false;
    std::thread changer([&] {
        const QByteArray target = QFile::encodeName(chosen);
        const QByteArray sources[] = {QFile::encodeName(signal), QFile::encodeName(large),
                                      QFile::encodeName(signal), QByteArray()};
        const QByteArray swap = QFile::encodeName(folder.filePath(QStringLiteral("swap")));
        for (int round = 0; !stop; ++round) {
            const QByteArray& source = sources[round % 4];
            ::unlink(target.constData());
            ::rmdir(target.constData());
            if (source.isEmpty()) {
                // A directory where the file was, then nothing at all.
                ::mkdir(target.constData(), 0700);
                ::rmdir(target.constData());
                continue;
            }
            ::unlink(swap.constData());
            if (::link(source.constData(), swap.constData()) == 0) {
                ::rename(swap.constData(), target.constData());
            }
        }
    });

    app->setup.signalURL = chosen;
    Heartbeat heartbeat;
    int withSignal = 0;
    int withNothing = 0;
    // At least 4000 reads, and on until both outcomes were seen: on a loaded machine the
    // changing thread may not run at all during the first ones.
    const QDeadlineTimer safety(30000);
    for (int read = 0;
         read < 4000 || ((withSignal == 0 || withNothing == 0) && !safety.hasExpired()); ++read) {
        if (const std::optional<AudibleSignal> got = app->readSignal()) {
            EXPECT_EQ(got->audibleDeck, 2);
            ++withSignal;
        } else {
            ++withNothing;
        }
        if (read % 100 == 0) {
            QCoreApplication::processEvents();
        }
    }
    stop = true;
    changer.join();
    EXPECT_LT(heartbeat.longestGapMs(), kLongestHoldMs);
    EXPECT_GT(withSignal, 0);
    EXPECT_GT(withNothing, 0);
    EXPECT_EQ(app->setup.signalURL, chosen);
}

}  // namespace
}  // namespace zix
