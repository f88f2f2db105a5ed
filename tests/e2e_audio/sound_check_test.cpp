/*
 * Tests the panel's sound check over a real PulseAudio daemon, with tone players as the sound
 * sources. Each test builds a BridgeApp whose settings live in a temporary folder and which uses
 * X11 process facts and scripted dialogs. The test then drives the audio button and reads the
 * label, the button text and the journal. The three cases cover a tone on the system output, a
 * silent output, and one application's stream that ends when the player quits.
 */
#include "app/bridge_app.h"
#include "capture/pulse/pulse_audio_source.h"
#include "capture/windows/window_selection.h"
#include "capture/x11/x11_window_source.h"
#include "scripted_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tone_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zix {
namespace {

// A whole number of periods in every 100 samples, so each block measures the same.
constexpr double toneHz = testing_support::TonePlayer::hertz;

// Journaled only once a level passes the signal threshold, which is why the silent case expects it
// to be absent.
const QString signalSentence = QStringLiteral(
        "Un signal PCM local est reçu depuis la source choisie. Cela ne prouve pas quelle "
        "platine est audible.");

// The panel over the real PulseAudio source and the real X11 process facts; the sound check
// is driven through its button.
class SoundCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping inside SetUp also skips the test body.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            GTEST_SKIP() << "needs the PulseAudio daemon of scripts/test-env";
        }
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty());
        ASSERT_TRUE(folder.isValid());
        // The temporary folder keeps every setting the panel writes out of the user's own
        // configuration.
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        Platform platform;
        platform.windows = &windows;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        platform.audio = std::make_unique<PulseAudioSource>();
        // app is declared last, so it is destroyed before the windows, dialogs and settings that
        // the platform points into.
        app = std::make_unique<BridgeApp>(std::move(platform));
        // Creates the controls that press() and the label checks use.
        app->buildPanel();
    }

    void press() { QTest::mouseClick(app->controls.audioButton, Qt::LeftButton); }

    // Presses the button and waits until the opening is over.
    void pressAndWait() {
        press();
        // A failed ASSERT here only returns from this helper, so callers check audio.audioStarted
        // themselves.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->controls.audioButton->isEnabled(); }, 10000));
    }

    // A player needs a moment before its playback stream exists; until then the check says
    // the software plays nothing.
    void startWhenPlaying() {
        QElapsedTimer timer;
        timer.start();
        // Each pass presses once and then pauses about 50 ms with events running, retrying for up
        // to 5 s in total.
        do {
            pressAndWait();
            if (app->audio.audioStarted) {
                return;
            }
            QTest::qWaitFor([] { return false; }, 50);
        } while (timer.elapsed() < 5000);
        // The label text in the failure message tells why no capture started.
        FAIL() << app->controls.audioLabel->text().toStdString();
    }

    // The first level may take two seconds: an idle sink adopts our latency slowly.
    bool waitForLabel(const QString& text, int milliseconds = 6000) {
        return QTest::qWaitFor([&] { return app->controls.audioLabel->text() == text; },
                               milliseconds);
    }

    bool journalHas(const QString& message) const {
        return std::any_of(app->journal.diagnostics.begin(), app->journal.diagnostics.end(),
                           [&](const QString& line) {
                               // Only the end of each journal line is compared, so the status
                               // prefix before " · " is ignored.
                               return line.endsWith(QStringLiteral(" · ") + message);
                           });
    }

    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    X11WindowSource windows;
    ScriptedDialogs dialogs;
    std::unique_ptr<BridgeApp> app;
};

TEST_F(SoundCheckTest, SystemOutputShowsTheLevelOfAToneAndStops) {
    // A sine of peak 0.5 is 20 log10(0.5 / sqrt 2) = -9.03 dBFS.
    testing_support::TonePlayer tone(folder.path(), 0.5, 20);
    // Index 1 is the system output, as the journal line for this case shows.
    app->controls.audioSourcePicker->setCurrentIndex(1);
    pressAndWait();
    ASSERT_TRUE(app->audio.audioStarted) << app->controls.audioLabel->text().toStdString();
    EXPECT_EQ(app->controls.audioButton->text(), QStringLiteral("Arrêter le test"));
    EXPECT_TRUE(journalHas(QStringLiteral(
            "Capture audio ouverte pour la sortie système. Le son reste sur cet ordinateur.")));

    // Rounded from -9.03 dBFS, so the label shows -9.
    EXPECT_TRUE(
            waitForLabel(QStringLiteral("Audio reçu · -9 dBFS · 44100 Hz · identité à confirmer")))
            << app->controls.audioLabel->text().toStdString();
    EXPECT_TRUE(journalHas(signalSentence));

    press();
    // The started flag drops as soon as the button is pressed, but the monitor may need up to 2 s
    // more to stop capturing.
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), QStringLiteral("Tester le son"));
    EXPECT_EQ(app->journal.lastDiagnostic, QStringLiteral("Capture audio arrêtée par le DJ."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->audio.audioMonitor->capturing(); }, 2000));
}

TEST_F(SoundCheckTest, SystemOutputWithoutSoundIsSilent) {
    app->controls.audioSourcePicker->setCurrentIndex(1);
    pressAndWait();
    ASSERT_TRUE(app->audio.audioStarted) << app->controls.audioLabel->text().toStdString();
    // -120 dBFS is the level shown when nothing is played.
    EXPECT_TRUE(waitForLabel(
            QStringLiteral("Audio reçu mais silencieux · -120 dBFS · vérifiez la sortie")))
            << app->controls.audioLabel->text().toStdString();
    EXPECT_TRUE(journalHas(QStringLiteral(
            "Des échantillons PCM sont reçus, mais leur niveau reste sous le seuil de signal.")));
    EXPECT_FALSE(journalHas(signalSentence));
}

TEST_F(SoundCheckTest, ChosenApplicationIsMeasuredUntilItQuits) {
    // Peak 0.25 is -15.05 dBFS; another application's louder sound must not reach it.
    testing_support::TonePlayer player(folder.path(), 0.25, 3);
    testing_support::TonePlayer other(folder.path(), 0.9, 20);
    const qint32 pid = player.processId();
    // Sets by hand the target that a window choice would set, so that index 0 ("the chosen
    // application") captures the player's process.
    app->tracking.selectedTarget = DJWindowIdentity{1, pid, QStringLiteral("process:%1").arg(pid)};
    app->tracking.windowID = 1;
    app->tracking.selectedApplicationName = QStringLiteral("paplay");
    app->tracking.selectedProcessStarted = processStartedText(windows, pid);
    // The process start text must not be empty, or the test stops here.
    ASSERT_FALSE(app->tracking.selectedProcessStarted.isEmpty());
    app->controls.audioSourcePicker->setCurrentIndex(0);

    // Retries the press, because the player's playback stream may not exist yet.
    startWhenPlaying();
    EXPECT_TRUE(journalHas(
            QStringLiteral("Capture audio ouverte pour paplay. Le son reste sur cet ordinateur.")));
    EXPECT_TRUE(
            waitForLabel(QStringLiteral("Audio reçu · -15 dBFS · 44100 Hz · identité à confirmer")))
            << app->controls.audioLabel->text().toStdString();

    // The player ends its file and quits: the stream dies and the test ends by itself.
    ASSERT_TRUE(player.waitForExit(10000));
    const QString interrupted = QStringLiteral(
            "Capture audio interrompue : Le flux audio s’est arrêté : le logiciel a peut-être été "
            "fermé ou sa sortie a changé.");
    EXPECT_TRUE(waitForLabel(interrupted, 5000)) << app->controls.audioLabel->text().toStdString();
    // The capture ended by itself, with no second press.
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), QStringLiteral("Tester le son"));
    EXPECT_TRUE(journalHas(interrupted));

    // Testing again finds the software gone.
    pressAndWait();
    EXPECT_EQ(app->controls.audioLabel->text(),
              QStringLiteral("Capture impossible : Le logiciel choisi n’est plus ouvert. "
                             "Sélectionnez sa fenêtre à nouveau."));
    EXPECT_FALSE(app->audio.audioStarted);
}

}  // namespace
}  // namespace zix
