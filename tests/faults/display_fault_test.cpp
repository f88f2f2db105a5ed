// The X server killed under the running program: the panel, its web engine and the DJ
// software (the deck simulator) all lose their display at once. The program ends by itself,
// says why in French, and the settings file keeps what it held.
#include "app/display_loss.h"
#include "capture/x11/x11_window_source.h"
#include "e2e_support.h"
#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"
#include "profiles/preflight.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zix::e2e {
namespace {

TEST(DisplayFaultTest, ProgramEndsWithAFrenchMessageAndKeepsItsSettings) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A calibration the DJ stored in an earlier session, in the program's own settings file.
    const QString settingsFile = config + QStringLiteral("/") +
                                 QString::fromUtf8(kSettingsOrganization) + QStringLiteral("/") +
                                 QString::fromUtf8(kSettingsApplication) + QStringLiteral(".conf");
    const QString keptApplication = QStringLiteral("org.example.Earlier");
    {
        QSettings earlier(settingsFile, QSettings::NativeFormat);
        CalibrationStore store(earlier);
        ASSERT_TRUE(saveCalibration(store, DJSoftware::mixxx, keptApplication, 2,
                                    DJCalibration::fromFrames(CalibrationAudit::presets(2), 1.5)));
    }

    DeckSimulator simulator(display.name(), 2);
    ASSERT_TRUE(simulator.ready());
    ASSERT_TRUE(simulator.load(1, deckTracks()[0]));
    ASSERT_TRUE(simulator.play(1));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZIX_SIDEKARE_PATH), {"--software", "mixxx", "--decks", "2"});
    ASSERT_TRUE(program.waitForStarted());

    // Running once its panel is on the display; then a few ticks of tracking.
    X11WindowSource windows(display.name());
    const auto panelShown = [&] {
        const auto listed = windows.shareableWindows();
        return listed &&
               std::any_of(listed.value().begin(), listed.value().end(),
                           [&](const CandidateWindow& window) {
                               return window.owningApplication &&
                                      window.owningApplication->processID == program.processId();
                           });
    };
    ASSERT_TRUE(QTest::qWaitFor(panelShown, 90000)) << program.readAllStandardError().toStdString();
    QTest::qWait(4000);
    ASSERT_EQ(program.state(), QProcess::Running);

    display.kill();
    QElapsedTimer ending;
    ending.start();
    // A safety bound, not a speed check: what counts is that it ends by itself.
    const bool ended = program.waitForFinished(30000);
    const qint64 endedAfterMs = ending.elapsed();
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program kept running without its display";
    std::printf("program ended %lld ms after its display\n", static_cast<long long>(endedAfterMs));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(displayLostText())) << errors.toStdString();
    EXPECT_EQ(errors.count(displayLostText()), 1);

    QSettings after(settingsFile, QSettings::NativeFormat);
    EXPECT_NE(after.status(), QSettings::FormatError);
    CalibrationStore store(after);
    const auto kept = restoreCalibration(store, DJSoftware::mixxx, keptApplication, 2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->aspect, 1.5);
}

}  // namespace
}  // namespace zix::e2e
