/*
 * Tests the panel's audio check against a PulseAudio daemon that the test starts itself and may
 * kill. OwnSoundServer runs the daemon with its socket in the test's temporary folder. SetUp waits
 * for that socket, then points PULSE_SERVER at it before it creates the PulseAudioSource, so the
 * app reaches this daemon. One test kills the daemon during a running check and expects a French
 * message without the main thread being held; the other starts a daemon again on the same socket
 * and expects a new check to succeed.
 */
#include "app/bridge_app.h"
#include "capture/pulse/pulse_audio_source.h"
#include "capture/x11/x11_window_source.h"
#include "heartbeat.h"
#include "scripted_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zix {
namespace {

// A PulseAudio daemon of the test's own, with a null sink, that the test may kill; the one of
// the test desktop is shared with the other sound tests.
class OwnSoundServer {
public:
    explicit OwnSoundServer(const QString& folder) {
        socket_ = folder + QStringLiteral("/native");
        // A killed daemon leaves its socket behind; ready means the new one made its own.
        QFile::remove(socket_);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The runtime directory and home both point into the test folder, so the daemon's runtime
        // and configuration files stay there.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        environment.insert(QStringLiteral("HOME"), folder);
        environment.remove(QStringLiteral("PULSE_SERVER"));
        process_.setProcessEnvironment(environment);
        // The daemon's errors go to the test's own error output, where a failed start shows up.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -n skips the default startup script, so only the two modules loaded here run: a unix
        // socket with anonymous access at socket_, and a null sink. An idle time of -1 keeps the
        // daemon up with no client.
        process_.start(QStringLiteral("pulseaudio"),
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                        "--use-pid-file=no",
                        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                        "--load=module-null-sink sink_name=fault_sink rate=44100 channels=2"});
    }
    ~OwnSoundServer() { kill(); }

    bool waitUntilReady() {
        // waitForStarted only shows the process was launched; the socket file appearing shows the
        // daemon is listening. The wait is capped at 10 s.
        return process_.waitForStarted() &&
               QTest::qWaitFor([&] { return QFileInfo::exists(socket_); }, 10000);
    }
    QString address() const { return QStringLiteral("unix:") + socket_; }
    void kill() {
        // On Unix this sends SIGKILL, so the daemon gets no chance to clean up; waitForFinished
        // collects the dead process.
        process_.kill();
        process_.waitForFinished();
    }

private:
    QString socket_;
    QProcess process_;
};

// The panel's sound check over the real PulseAudio source, talking to the test's own daemon.
class SoundServerFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the daemon binary, the test is skipped instead of failed.
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
            GTEST_SKIP() << "needs the pulseaudio daemon";
        }
        ASSERT_TRUE(folder.isValid());
        server = std::make_unique<OwnSoundServer>(folder.path());
        ASSERT_TRUE(server->waitUntilReady());
        previousServer = qgetenv("PULSE_SERVER");
        // Set before PulseAudioSource is created below.
        qputenv("PULSE_SERVER", server->address().toUtf8());
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        Platform platform;
        platform.windows = &windows;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        platform.audio = std::make_unique<PulseAudioSource>();
        app = std::make_unique<BridgeApp>(std::move(platform));
        app->buildPanel();
        app->controls.audioSourcePicker->setCurrentIndex(1);
    }

    void TearDown() override {
        // The app, which holds the audio source, goes before the server; the environment is
        // restored last.
        app.reset();
        server.reset();
        if (previousServer.isNull()) {
            qunsetenv("PULSE_SERVER");
        } else {
            qputenv("PULSE_SERVER", previousServer);
        }
    }

    // Presses the button and waits until the opening is over.
    bool pressAndWait() {
        QTest::mouseClick(app->controls.audioButton, Qt::LeftButton);
        // The button is disabled while the check opens; once it is enabled again the opening is
        // over, or false after 10 s.
        return QTest::qWaitFor([&] { return app->controls.audioButton->isEnabled(); }, 10000);
    }

    QString label() const { return app->controls.audioLabel->text(); }

    QTemporaryDir folder;
    std::unique_ptr<OwnSoundServer> server;
    QByteArray previousServer;
    std::unique_ptr<QSettings> settings;
    X11WindowSource windows;
    ScriptedDialogs dialogs;
    std::unique_ptr<BridgeApp> app;
};

TEST_F(SoundServerFaultTest, ServerKilledDuringTheCheckEndsItWithAFrenchMessage) {
    ASSERT_TRUE(pressAndWait());
    ASSERT_TRUE(app->audio.audioStarted) << label().toStdString();
    ASSERT_TRUE(
            QTest::qWaitFor([&] { return label().startsWith(QStringLiteral("Audio reçu")); }, 6000))
            << label().toStdString();

    // Started just before the kill, so it measures the kill, the message and the second press.
    Heartbeat heartbeat;
    server->kill();
    const QString stopped = QStringLiteral(
            "Capture audio interrompue : Le serveur de son (PulseAudio) s’est arrêté. Attendez "
            "qu’il redémarre, puis testez à nouveau.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return label() == stopped; }, 5000)) << label().toStdString();
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), QStringLiteral("Tester le son"));
    EXPECT_EQ(app->journal.lastDiagnostic, stopped);

    // Testing again while no server runs says so, without holding the panel.
    ASSERT_TRUE(pressAndWait());
    EXPECT_EQ(label(), QStringLiteral("Capture impossible : Le serveur de son (PulseAudio) est "
                                      "injoignable."));
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_LT(heartbeat.longestGapMs(), kLongestHoldMs);
}

TEST_F(SoundServerFaultTest, ServerBackAfterAKillIsMeasuredAgain) {
    ASSERT_TRUE(pressAndWait());
    ASSERT_TRUE(app->audio.audioStarted) << label().toStdString();
    server->kill();
    // The check has stopped once audioStarted goes false, at most 5 s after the kill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->audio.audioStarted; }, 5000));

    // The desktop starts the server again on the same socket.
    server = std::make_unique<OwnSoundServer>(folder.path());
    ASSERT_TRUE(server->waitUntilReady());
    ASSERT_TRUE(pressAndWait());
    EXPECT_TRUE(app->audio.audioStarted) << label().toStdString();
    EXPECT_TRUE(
            QTest::qWaitFor([&] { return label().startsWith(QStringLiteral("Audio reçu")); }, 6000))
            << label().toStdString();
}

}  // namespace
}  // namespace zix
