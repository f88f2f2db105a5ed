// The real Mixxx (Debian's package, its own desktop entry) on the headless GNOME Wayland
// desktop, natively and under XWayland: GNOME calls its window "window:N", and
// --software mixxx must still follow it to a published playing track; a panel restarted
// mid-set, while Mixxx has retitled its window after the playing track, gets the window back
// from the desktop without a chooser.
#include "capture/portal/portal_window_source.h"
#include "capture/portal/restore_tokens.h"
#include "e2e_support.h"
#include "wayland_fixtures.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zix::e2e {
namespace {

using zix::testing::RemoteKeyboard;
using zix::testing::ShellWindow;
using zix::testing::shellWindows;

constexpr quint32 returnKey = 0xff0d;
constexpr quint32 playDeck1Key = 'd';  // Mixxx's keyboard mapping: play/pause of deck 1

// A tagged track file Mixxx reads its title and artist from.
bool writeTrack(const QString& path, const CatalogTrack& track, int frequency) {
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"),
               QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
               QStringLiteral("--comment"), QStringLiteral("TITLE=") + track.title,
               QStringLiteral("--add-comment"), QStringLiteral("ARTIST=") + track.artist, path,
               QStringLiteral("synth"), QStringLiteral("200"), QStringLiteral("sine"),
               QString::number(frequency)});
    return sox.waitForFinished(60000) && sox.exitCode() == 0;
}

std::string shown(const std::vector<ShellWindow>& windows) {
    std::string text = "windows:";
    for (const ShellWindow& window : windows) {
        text += " [" + window.title.toStdString() + " | " + window.appID.toStdString() +
                (window.focused ? " | focused]" : "]");
    }
    return text;
}

std::optional<ShellWindow> windowTitled(const std::vector<ShellWindow>& windows,
                                        const QString& title) {
    for (const ShellWindow& window : windows) {
        if (window.title == title) {
            return window;
        }
    }
    return std::nullopt;
}

// Mixxx's main window: its title ends with the application's name.
std::optional<ShellWindow> mixxxWindow() {
    for (const ShellWindow& window : shellWindows()) {
        if (window.title.endsWith(QLatin1String("Mixxx")) && window.width > 200) {
            return window;
        }
    }
    return std::nullopt;
}

// Mixxx with two tagged tracks on its decks, its first-start questions answered (the music
// folder, no sound card) with Return, as the Mixxx suite does on X11.
class RealMixxx {
public:
    explicit RealMixxx(const QString& platform) {
        const QString home = folder_.filePath(QStringLiteral("home"));
        const QString music = home + QStringLiteral("/Music");
        const QString settings = folder_.filePath(QStringLiteral("settings")) + u'/';
        QDir().mkpath(music);
        QDir().mkpath(settings);
        QStringList arguments{QStringLiteral("--safeMode")};
        for (int deck = 0; deck < 2; ++deck) {
            const QString path = music + QStringLiteral("/%1.flac").arg(deckTracks()[deck].id);
            if (!writeTrack(path, deckTracks()[deck], 220 + 55 * deck)) {
                return;
            }
            arguments << path;
        }
        arguments << QStringLiteral("--settingsPath") << settings;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (platform == QLatin1String("wayland")) {
            environment.remove(QStringLiteral("DISPLAY"));
        } else {
            environment.insert(QStringLiteral("DISPLAY"),
                               environment.value(QStringLiteral("ZIX_XWAYLAND_DISPLAY")));
            environment.insert(QStringLiteral("XAUTHORITY"),
                               environment.value(QStringLiteral("ZIX_XWAYLAND_AUTHORITY")));
        }
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(folder_.filePath(QStringLiteral("mixxx.log")));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("mixxx"), arguments);
        started_ = process_.waitForStarted(10000);
    }

    ~RealMixxx() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Answers the questions until the main window is alone on the desktop.
    std::optional<ShellWindow> settle(RemoteKeyboard& keyboard) {
        const QStringList questions{QStringLiteral("Choose music library directory"),
                                    QStringLiteral("No Output Devices")};
        const QDeadlineTimer deadline(150000);
        int quietRounds = 0;
        while (started_ && process_.state() == QProcess::Running && !deadline.hasExpired()) {
            std::vector<ShellWindow> windows = shellWindows();
            if (!windows.empty() &&
                std::none_of(windows.begin(), windows.end(),
                             [](const ShellWindow& window) { return window.focused; })) {
                zix::testing::leaveOverview();
                QTest::qWait(500);
                windows = shellWindows();
            }
            seen_ = windows;
            bool asked = false;
            for (const QString& question : questions) {
                const std::optional<ShellWindow> dialog = windowTitled(windows, question);
                if (dialog) {
                    // A modal question takes the keyboard as it opens.
                    asked = true;
                    keyboard.press(returnKey);
                }
            }
            const std::optional<ShellWindow> main = mixxxWindow();
            quietRounds = !asked && main ? quietRounds + 1 : 0;
            if (quietRounds >= 6) {
                return main;
            }
            QTest::qWait(asked ? 2000 : 500);
        }
        return std::nullopt;
    }

    // What the desktop showed last, for a failure's message.
    std::string seen() const { return started_ ? shown(seen_) : "mixxx did not start"; }

private:
    QTemporaryDir folder_;
    QProcess process_;
    bool started_ = false;
    std::vector<ShellWindow> seen_;
};

std::optional<Cycle> playingSince(const TrackingRun& run, size_t from, qint64 since) {
    for (size_t i = from; i < run.cycles().size(); ++i) {
        const Cycle& cycle = run.cycles()[i];
        if (cycle.observedAt && *cycle.observedAt >= since &&
            cycle.result.status == QLatin1String("playing")) {
            return cycle;
        }
    }
    return std::nullopt;
}

std::unique_ptr<TrackingRun> panel() {
    return std::make_unique<TrackingRun>(
            [](QSettings& settings) { return std::make_unique<PortalWindowSource>(settings); },
            DJSoftware::mixxx, 2, catalogAround(deckTracks(), 200), FollowMode::deck1);
}

bool detected(TrackingRun& run) {
    return run.waitUntil(
            [&] {
                return run.app().journal.lastDiagnostic.startsWith("reading · Mixxx détecté") &&
                       run.app().tracking.testedDecks.count(1);
            },
            60);
}

class RealMixxxOnGnome : public ::testing::TestWithParam<const char*> {};

TEST_P(RealMixxxOnGnome, FollowedToPlayingThenRestoredMidSetWithoutAChooser) {
    ASSERT_TRUE(zix::testing::waylandDesktopPresent()) << "run inside scripts/test-env --wayland";
    const QString platform = QString::fromLatin1(GetParam());
    if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("ZIX_XWAYLAND_DISPLAY")) {
        GTEST_SKIP() << "the test desktop runs no XWayland";
    }
    RemoteKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready());
    RealMixxx mixxx(platform);
    const std::optional<ShellWindow> window = mixxx.settle(keyboard);
    ASSERT_TRUE(window) << "Mixxx did not finish starting; " << mixxx.seen();
    // Debian's entry names no window class: GNOME does not know the application.
    EXPECT_TRUE(window->appID.startsWith(QLatin1String("window:"))) << window->appID.toStdString();

    // The window as the DJ shared it once, remembered by the desktop.
    const QString token = zix::testing::rememberSharedShellWindow(window->appID, window->title);
    ASSERT_FALSE(token.isEmpty());
    std::unique_ptr<TrackingRun> run = panel();
    storeRestoreToken(run->settings(), DJSoftware::mixxx, token);
    run->start();
    ASSERT_TRUE(detected(*run)) << run->app().journal.lastDiagnostic.toStdString();
    EXPECT_EQ(run->app().tracking.selectedApplicationName, "Mixxx");
    // Named through Debian's own entry.
    ASSERT_TRUE(run->app().tracking.selectedTarget);
    EXPECT_EQ(run->app().tracking.selectedTarget->applicationID, "org.mixxx.Mixxx");
    EXPECT_EQ(run->app().controls.windowLabel->text(), "Mixxx · détecté automatiquement");

    // Play deck 1: its track is published as playing.
    size_t from = run->cycles().size();
    qint64 pressedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(keyboard.press(playDeck1Key));
    ASSERT_TRUE(
            run->waitUntil([&] { return playingSince(*run, from, pressedAt).has_value(); }, 30));
    Cycle cycle = *playingSince(*run, from, pressedAt);
    EXPECT_EQ(cycle.result.trackId, deckTracks()[0].id);
    EXPECT_EQ(cycle.result.deck, 1);
    std::printf("play -> playing, real Mixxx on GNOME (%s): %lld ms\n", GetParam(),
                static_cast<long long>(*cycle.observedAt - pressedAt));

    // Mixxx now names the playing track in its title.
    const std::optional<ShellWindow> retitled = mixxxWindow();
    ASSERT_TRUE(retitled);
    EXPECT_NE(retitled->title, window->title);
    EXPECT_TRUE(retitled->title.endsWith(QLatin1String(" | Mixxx")))
            << retitled->title.toStdString();

    // The panel restarts mid-set with what the first one kept: the token the desktop handed
    // out last, and the window's title as the panel last knew it.
    const std::optional<QString> kept = storedRestoreToken(run->settings(), DJSoftware::mixxx);
    ASSERT_TRUE(kept);
    EXPECT_EQ(storedWindowTitle(run->settings(), DJSoftware::mixxx), retitled->title);
    const std::optional<QString> title = storedWindowTitle(run->settings(), DJSoftware::mixxx);
    run.reset();
    run = panel();
    storeRestoreToken(run->settings(), DJSoftware::mixxx, *kept);
    if (title) {
        storeWindowTitle(run->settings(), DJSoftware::mixxx, *title);
    }
    from = 0;
    pressedAt = QDateTime::currentMSecsSinceEpoch();
    run->start();
    // No chooser: the window comes back by itself, still playing.
    ASSERT_TRUE(detected(*run)) << run->app().journal.lastDiagnostic.toStdString() << "; "
                                << shown(shellWindows());
    ASSERT_TRUE(
            run->waitUntil([&] { return playingSince(*run, from, pressedAt).has_value(); }, 30));
    cycle = *playingSince(*run, from, pressedAt);
    EXPECT_EQ(cycle.result.trackId, deckTracks()[0].id);
    for (const ShellWindow& shown : shellWindows()) {
        EXPECT_FALSE(shown.appID.contains(QLatin1String("portal"))) << shown.title.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(NativeAndXWayland, RealMixxxOnGnome, ::testing::Values("wayland", "xcb"));

}  // namespace
}  // namespace zix::e2e
