// From a catalog to a published playing track on a Wayland desktop: the deck simulator as
// a native Wayland client under another window, shared through the ScreenCast portal
// (restored without the chooser), read by Tesseract through the application's own flows;
// and the desktop's chooser closed by the DJ.
#include "capture/portal/portal_window_source.h"
#include "capture/portal/restore_tokens.h"
#include "e2e_support.h"
#include "wayland_fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace zix::e2e {
namespace {

using zix::testing::WaylandSimulator;

const QString kUnavailable =
        "unavailable · Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.";

bool load(WaylandSimulator& simulator, int deck, const CatalogTrack& track) {
    const QJsonObject command{{"cmd", "load"},
                              {"deck", deck},
                              {"title", track.title},
                              {"artist", track.artist},
                              {"duration", 240}};
    return simulator.command(QJsonDocument(command).toJson(QJsonDocument::Compact), "load") &&
           simulator.command(QStringLiteral(R"({"cmd":"seek","deck":%1,"position":%2})")
                                     .arg(deck)
                                     .arg(20 * deck)
                                     .toUtf8(),
                             "seek");
}

bool play(WaylandSimulator& simulator, int deck) {
    return simulator.command(QStringLiteral(R"({"cmd":"play","deck":%1})").arg(deck).toUtf8(),
                             "play");
}

TEST(WaylandTrackingEndToEnd, CoveredNativeWindowPlaysThenClosedIsUnavailable) {
    ASSERT_TRUE(zix::testing::waylandDesktopPresent()) << "run inside scripts/test-env --wayland";
    WaylandSimulator simulator(QStringLiteral("Mixxx"), {1400, 800});
    ASSERT_TRUE(simulator.ready());
    ASSERT_TRUE(load(simulator, 1, deckTracks()[0]));
    ASSERT_TRUE(load(simulator, 2, deckTracks()[1]));
    // Another application's window on top of the DJ window, with decks of its own.
    WaylandSimulator cover(QStringLiteral("Cover"), {1550, 880}, 4);
    ASSERT_TRUE(cover.ready());
    ASSERT_TRUE(load(cover, 2, deckTracks()[2]));
    ASSERT_TRUE(play(cover, 2));
    const QString token =
            zix::testing::rememberSharedWindow(QStringLiteral("Mixxx"), "Mixxx — Decks");
    ASSERT_FALSE(token.isEmpty());

    TrackingRun run(
            [](QSettings& settings) { return std::make_unique<PortalWindowSource>(settings); },
            DJSoftware::mixxx, 2, catalogAround(deckTracks(), 200), FollowMode::deck2);
    storeRestoreToken(run.settings(), DJSoftware::mixxx, token);
    run.start();

    // The remembered window is shared again, chosen and profiled automatically.
    ASSERT_TRUE(run.waitUntil(
            [&] { return run.app().journal.lastDiagnostic.startsWith("reading · Mixxx détecté"); },
            40))
            << run.app().journal.lastDiagnostic.toStdString();
    BridgeApp& app = run.app();
    EXPECT_EQ(app.tracking.selectedApplicationName, "Mixxx");
    EXPECT_EQ(app.controls.windowLabel->text(), "Mixxx · détecté automatiquement");
    EXPECT_EQ(app.tracking.regions.size(), 2u);
    EXPECT_TRUE(app.tracking.enabled);
    EXPECT_TRUE(app.tracking.testedDecks.count(2)) << app.journal.lastDiagnostic.toStdString();

    ASSERT_TRUE(run.waitForCycles(2, 20));
    EXPECT_EQ(run.cycles().back().result,
              (DetectionResult{"paused", std::nullopt, 2,
                               "Platine 2 : lecture non confirmée ou en pause."}));

    // Play deck 2: its track is published as playing (the cover's playing deck 2 is not
    // what is read).
    const size_t from = run.cycles().size();
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(play(simulator, 2));
    const auto playing = [&]() -> std::optional<Cycle> {
        for (size_t i = from; i < run.cycles().size(); ++i) {
            const Cycle& cycle = run.cycles()[i];
            if (cycle.observedAt && *cycle.observedAt >= sentAt &&
                cycle.result.status == QLatin1String("playing")) {
                return cycle;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(run.waitUntil([&] { return playing().has_value(); }, 25));
    const Cycle cycle = *playing();
    EXPECT_EQ(cycle.result.trackId, deckTracks()[1].id);
    EXPECT_EQ(cycle.result.deck, 2);
    EXPECT_EQ(cycle.result.note, "Mixxx · platine 2 en lecture · choix DJ.");
    std::printf("play -> playing on Wayland: %lld ms\n",
                static_cast<long long>(*cycle.observedAt - sentAt));

    // Closing the DJ window ends the stream: the chosen window is unavailable.
    simulator.close();
    const size_t afterClose = run.cycles().size();
    ASSERT_TRUE(run.waitUntil(
            [&] {
                return run.cycles().size() > afterClose &&
                       run.cycles().back().result.status + " · " +
                                       run.cycles().back().result.note ==
                               kUnavailable;
            },
            20));
    EXPECT_EQ(app.controls.statusLabel->text(),
              "Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.");
}

// Whether the desktop's chooser is on screen with the keyboard; out of the Overview, where
// the shell may have gone, it takes it.
bool chooserFocused(std::string& seen) {
    seen.clear();
    for (const zix::testing::ShellWindow& window : zix::testing::shellWindows()) {
        seen += " [" + window.title.toStdString() + " | " + window.appID.toStdString() +
                (window.focused ? " | focused]" : "]");
        if (window.appID.startsWith(QLatin1String("xdg-desktop-portal-gnome"))) {
            return window.focused || !zix::testing::leaveOverview();
        }
    }
    return false;
}

// The DJ closes the desktop's chooser (Alt+F4, at the keyboard), whether "Détecter le
// logiciel" opened it or the desktop did because it could not restore the remembered
// window: the panel says so on its problems line, in French, and stays on no window.
TEST(WaylandTrackingEndToEnd, ClosedChooserIsToldOnTheProblemsLine) {
    ASSERT_TRUE(zix::testing::waylandDesktopPresent()) << "run inside scripts/test-env --wayland";
    zix::testing::RemoteKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready());
    WaylandSimulator simulator(QStringLiteral("Mixxx"), {1200, 700});
    ASSERT_TRUE(simulator.ready());
    const QString told =
            "Partage annulé : aucune fenêtre choisie. Cliquez Détecter le logiciel pour choisir "
            "celle du logiciel DJ.";
    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "restore of a window that is gone" : "Détecter le logiciel");
        TrackingRun run(
                [](QSettings& settings) { return std::make_unique<PortalWindowSource>(settings); },
                DJSoftware::mixxx, 2, catalogAround(deckTracks(), 20), FollowMode::deck1);
        BridgeApp& app = run.app();
        std::optional<QCoro::Task<>> choosing;
        if (restoring) {
            const QString gone = zix::testing::rememberSharedWindow(
                    QStringLiteral("Mixxx"), QStringLiteral("A window closed long ago"));
            ASSERT_FALSE(gone.isEmpty());
            storeRestoreToken(run.settings(), DJSoftware::mixxx, gone);
            run.start();
        } else {
            choosing = app.chooseWindow();
        }
        std::string seen;
        ASSERT_TRUE(run.waitUntil([&] { return chooserFocused(seen); }, 25)) << seen;
        ASSERT_TRUE(keyboard.press(0xffc1, 0xffe9));  // Alt+F4: the window's close
        ASSERT_TRUE(run.waitUntil([&] { return app.controls.problemLabel->text() == told; }, 25))
                << app.controls.problemLabel->text().toStdString();
        EXPECT_FALSE(app.controls.problemLabel->isHidden());
        EXPECT_FALSE(app.tracking.selectedTarget.has_value());
        if (choosing) {
            EXPECT_TRUE(run.waitUntil([&] { return choosing->isReady(); }, 5));
        }
        EXPECT_FALSE(run.waitUntil([&] { return chooserFocused(seen); }, 1));
    }
}

}  // namespace
}  // namespace zix::e2e
