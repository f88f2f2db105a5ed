// From a catalog to a published playing track with real parts: the deck simulator on an X
// display of its own, X11 capture, Tesseract, the application object's own flows.
#include "e2e_support.h"

#include "app/calibration/calibration_window.h"
#include "app/calibration/crop_view.h"
#include "profiles/preflight.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace zix::e2e {
namespace {

const QString kUnavailable =
        "unavailable · Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.";
const QString kShapeChanged =
        "unavailable · La fenêtre du logiciel a changé. Le profil automatique va être recalculé.";

bool isProfileInstalled(const QString& journaled) {
    return journaled.startsWith(QStringLiteral("reading · Mixxx détecté"));
}

// The first cycle at or after `from` whose result passes the test, and how many cycles
// (captured after `sentAt`) it took.
std::optional<std::pair<Cycle, int>> firstCycle(const std::vector<Cycle>& cycles, size_t from,
                                                qint64 sentAt,
                                                const std::function<bool(const Cycle&)>& wanted) {
    int counted = 0;
    for (size_t i = from; i < cycles.size(); ++i) {
        if (cycles[i].observedAt && *cycles[i].observedAt < sentAt) {
            continue;  // captured before the command
        }
        ++counted;
        if (wanted(cycles[i])) {
            return std::make_pair(cycles[i], counted);
        }
    }
    return std::nullopt;
}

class TrackingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(display->name().isEmpty()) << "Xvfb did not start";
    }

    // Starts the simulator with a catalog track on every deck, all paused.
    std::unique_ptr<DeckSimulator> startSimulator(int decks, QSize size = {1600, 900}) {
        auto simulator = std::make_unique<DeckSimulator>(display->name(), decks, size);
        if (!simulator->ready()) {
            return nullptr;
        }
        for (int deck = 1; deck <= decks; ++deck) {
            if (!simulator->load(deck, deckTracks()[static_cast<size_t>(deck - 1)]) ||
                !simulator->seek(deck, 20.0 * deck)) {
                return nullptr;
            }
        }
        return simulator;
    }

    // Waits for the automatic window choice and profile: the window pinned, a layout with
    // ready decks installed and tracking on.
    void expectAutomaticSetup(TrackingRun& run, int decks, const std::set<int>& ready) {
        ASSERT_TRUE(run.waitUntil(
                [&] { return isProfileInstalled(run.app().journal.lastDiagnostic); }, 40))
                << run.app().journal.lastDiagnostic.toStdString();
        BridgeApp& app = run.app();
        EXPECT_TRUE(app.tracking.selectedTarget.has_value());
        EXPECT_EQ(app.tracking.selectedApplicationName, "Mixxx");
        EXPECT_EQ(app.controls.windowLabel->text(), "Mixxx · détecté automatiquement");
        EXPECT_EQ(app.tracking.regions.size(), static_cast<size_t>(decks));
        EXPECT_TRUE(app.tracking.enabled);
        EXPECT_TRUE(std::includes(app.tracking.testedDecks.begin(), app.tracking.testedDecks.end(),
                                  ready.begin(), ready.end()))
                << app.journal.lastDiagnostic.toStdString();
    }

    // Plays `deck` and expects its track to be published as playing within four frames
    // captured after the command.
    void expectPlayingWithinFourTicks(TrackingRun& run, DeckSimulator& simulator, int deck) {
        const size_t from = run.cycles().size();
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(simulator.play(deck));
        const QString trackId = deckTracks()[static_cast<size_t>(deck - 1)].id;
        const auto isPlaying = [&](const Cycle& cycle) {
            return cycle.result.status == QLatin1String("playing");
        };
        ASSERT_TRUE(run.waitUntil(
                [&] { return firstCycle(run.cycles(), from, sentAt, isPlaying).has_value(); }, 25));
        const auto [cycle, frames] = *firstCycle(run.cycles(), from, sentAt, isPlaying);
        EXPECT_LE(frames, 4);
        EXPECT_EQ(cycle.result.trackId, trackId);
        EXPECT_EQ(cycle.result.deck, deck);
        EXPECT_EQ(cycle.result.note,
                  QStringLiteral("Mixxx · platine %1 en lecture · choix DJ.").arg(deck));
        ASSERT_TRUE(cycle.observedAt.has_value());
        EXPECT_GE(*cycle.observedAt, sentAt);
    }

    std::unique_ptr<PrivateDisplay> display;
};

TEST_F(TrackingEndToEnd, TwoDecksFromCatalogToPlayingPausedResizedClosedAndRelaunched) {
    auto simulator = startSimulator(2);
    ASSERT_TRUE(simulator);
    TrackingRun run(display->name(), DJSoftware::mixxx, 2, catalogAround(deckTracks(), 200),
                    FollowMode::deck2);
    run.start();

    // Window chosen automatically, automatic profile installed, tracking on.
    expectAutomaticSetup(run, 2, {1, 2});
    const DJWindowIdentity pinned = *run.app().tracking.selectedTarget;
    const double firstAspect = run.app().tracking.calibratedAspect;
    EXPECT_NEAR(firstAspect, 1600.0 / 900.0, 0.01);

    // Loaded but paused: deck 2 reads as paused.
    ASSERT_TRUE(run.waitForCycles(2, 20));
    EXPECT_EQ(run.cycles().back().result,
              (DetectionResult{"paused", std::nullopt, 2,
                               "Platine 2 : lecture non confirmée ou en pause."}));

    // Play deck 2: playing with deck 2's track within four ticks.
    expectPlayingWithinFourTicks(run, *simulator, 2);

    // Pause: the deck stays "playing" through the 2.5 s motion hold, then reads as paused.
    {
        const size_t from = run.cycles().size();
        ASSERT_FALSE(run.cycles().empty());
        const Cycle lastMoving = run.cycles().back();
        ASSERT_EQ(lastMoving.result.status, "playing");
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(simulator->pause(2));
        const auto isPaused = [](const Cycle& cycle) {
            return cycle.result.status == QLatin1String("paused");
        };
        ASSERT_TRUE(run.waitUntil(
                [&] { return firstCycle(run.cycles(), from, sentAt, isPaused).has_value(); }, 25));
        const Cycle paused = firstCycle(run.cycles(), from, sentAt, isPaused)->first;
        EXPECT_EQ(paused.result.deck, 2);
        // Every frame in between was inside the hold; the paused one is past it.
        for (size_t i = from;
             i < run.cycles().size() && run.cycles()[i].publishedAt < paused.publishedAt; ++i) {
            EXPECT_EQ(run.cycles()[i].result.status, "playing");
        }
        ASSERT_TRUE(paused.observedAt && lastMoving.observedAt);
        EXPECT_GT(*paused.observedAt - *lastMoving.observedAt, 2500);
    }

    // Resize so that the aspect moves by 0.13 or more: the window-changed result, then a new
    // automatic profile for the new shape.
    {
        const size_t from = run.cycles().size();
        ASSERT_TRUE(simulator->resize({2000, 900}));
        ASSERT_TRUE(run.waitUntil(
                [&] {
                    return std::any_of(run.cycles().begin() + static_cast<std::ptrdiff_t>(from),
                                       run.cycles().end(), [](const Cycle& cycle) {
                                           return cycle.result.status + " · " + cycle.result.note ==
                                                  kShapeChanged;
                                       });
                },
                20));
        ASSERT_TRUE(run.waitUntil(
                [&] {
                    return isProfileInstalled(run.app().journal.lastDiagnostic) &&
                           std::abs(run.app().tracking.calibratedAspect - 2000.0 / 900.0) < 0.01;
                },
                25))
                << run.app().journal.lastDiagnostic.toStdString();
        EXPECT_TRUE(run.app().tracking.enabled);
        EXPECT_EQ(*run.app().tracking.selectedTarget, pinned);
        EXPECT_TRUE(run.app().tracking.testedDecks.count(2));
    }

    // Close the simulator: the chosen window is unavailable.
    simulator->close();
    {
        const size_t from = run.cycles().size();
        ASSERT_TRUE(run.waitUntil(
                [&] {
                    return run.cycles().size() > from &&
                           run.cycles().back().result.status + " · " +
                                           run.cycles().back().result.note ==
                                   kUnavailable;
                },
                20));
        EXPECT_EQ(run.app().controls.statusLabel->text(),
                  "Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.");
    }

    // Restart it: the pinned window still fails (relaunched application) until a new choice.
    simulator = startSimulator(2, {2000, 900});
    ASSERT_TRUE(simulator);
    {
        const size_t from = run.cycles().size();
        ASSERT_TRUE(run.waitForCycles(3, 25));
        for (size_t i = from; i < run.cycles().size(); ++i) {
            EXPECT_EQ(run.cycles()[i].result.status + " · " + run.cycles()[i].result.note,
                      kUnavailable);
        }
        EXPECT_EQ(*run.app().tracking.selectedTarget, pinned);
    }
    const size_t journaled = run.app().journal.diagnostics.size();
    run.app().chooseWindow();  // "Détecter le logiciel": one window, chosen without a dialog
    ASSERT_TRUE(run.waitUntil(
            [&] {
                return run.app().tracking.selectedTarget &&
                       !(*run.app().tracking.selectedTarget == pinned) &&
                       journaledSince(run.app(), journaled,
                                      QStringLiteral("reading · Mixxx détecté")) &&
                       !run.app().tracking.busy;
            },
            25))
            << run.app().journal.lastDiagnostic.toStdString();
    EXPECT_TRUE(run.app().tracking.enabled);
    EXPECT_TRUE(run.app().tracking.testedDecks.count(2))
            << run.app().journal.lastDiagnostic.toStdString();
    ASSERT_TRUE(run.waitForCycles(2, 20));
    EXPECT_EQ(run.cycles().back().result,
              (DetectionResult{"paused", std::nullopt, 2,
                               "Platine 2 : lecture non confirmée ou en pause."}));
}

TEST_F(TrackingEndToEnd, FourDecksFollowDeckTwo) {
    auto simulator = startSimulator(4);
    ASSERT_TRUE(simulator);
    // Deck 1 plays all along; it must not be taken for the followed deck.
    ASSERT_TRUE(simulator->play(1));
    TrackingRun run(display->name(), DJSoftware::mixxx, 4, catalogAround(deckTracks(), 200),
                    FollowMode::deck2);
    run.start();
    expectAutomaticSetup(run, 4, {2});
    ASSERT_TRUE(run.waitForCycles(2, 20));
    EXPECT_EQ(run.cycles().back().result.status, "paused");
    EXPECT_EQ(run.cycles().back().result.deck, 2);

    expectPlayingWithinFourTicks(run, *simulator, 2);
}

// "Positions de départ" saved as they are pass "Tester le réglage" on the simulator, whose
// decks sit in the upper part of the presets with their waveforms below.
TEST_F(TrackingEndToEnd, StartingPositionsPassTheZoneTest) {
    for (int decks = 1; decks <= 4; ++decks) {
        SCOPED_TRACE(decks);
        auto simulator = startSimulator(decks);
        ASSERT_TRUE(simulator);
        TrackingRun run(display->name(), DJSoftware::mixxx, decks, catalogAround(deckTracks(), 200),
                        FollowMode::deck1);
        BridgeApp& app = run.app();
        app.chooseWindow();
        ASSERT_TRUE(run.waitUntil(
                [&] { return app.tracking.selectedTarget.has_value() && !app.tracking.busy; }, 40));

        QCoro::waitFor(app.calibrate());
        auto* editor = qobject_cast<CalibrationWindow*>(app.controls.calibrationWindow.data());
        ASSERT_NE(editor, nullptr);
        editor->presetsButton->click();
        editor->saveButton->click();
        ASSERT_EQ(app.tracking.regions, CalibrationAudit::presets(decks));

        QCoro::waitFor(app.testZones());
        QStringList all;
        for (int deck = 1; deck <= decks; ++deck) {
            all << QString::number(deck);
        }
        EXPECT_EQ(app.journal.lastDiagnostic,
                  "idle · Réglage vérifié : platine(s) " + all.join(", ") + ".");
        EXPECT_EQ(static_cast<int>(app.tracking.testedDecks.size()), decks);
    }
}

// The default follow choice: deck 1 plays, deck 2 starts under it, deck 1 pauses. The
// published results show deck 1's track, then deck 2's, with at most one "paused" between.
TEST_F(TrackingEndToEnd, TwoDecksTheMixMovesToTheDeckThatKeepsPlaying) {
    auto simulator = startSimulator(2);
    ASSERT_TRUE(simulator);
    TrackingRun run(display->name(), DJSoftware::mixxx, 2, catalogAround(deckTracks(), 200),
                    FollowMode::playing);
    run.start();
    expectAutomaticSetup(run, 2, {1, 2});
    ASSERT_EQ(run.app().followMode(), FollowMode::playing);
    const quint64 resetsAtStart = run.app().tracking.engine.resets();
    const QString one = deckTracks()[0].id;
    const QString two = deckTracks()[1].id;
    const auto playingTrack = [&](const QString& id) {
        return [id](const Cycle& cycle) {
            return cycle.result.status == QLatin1String("playing") && cycle.result.trackId == id;
        };
    };
    const auto waitFor = [&](size_t from, qint64 sentAt, const auto& wanted) {
        return run.waitUntil(
                [&] { return firstCycle(run.cycles(), from, sentAt, wanted).has_value(); }, 25);
    };

    // Deck 1 plays: its track, followed because it plays.
    size_t from = run.cycles().size();
    qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(simulator->play(1));
    ASSERT_TRUE(waitFor(from, sentAt, playingTrack(one)));
    const Cycle first = firstCycle(run.cycles(), from, sentAt, playingTrack(one))->first;
    EXPECT_EQ(first.result.deck, 1);
    EXPECT_EQ(first.result.note,
              "Mixxx · platine 1 en lecture · suivi automatique de la platine en lecture.");

    // Deck 2 starts under it: deck 1 stays on air while both play.
    from = run.cycles().size();
    ASSERT_TRUE(simulator->play(2));
    ASSERT_TRUE(run.waitUntil(
            [&] { return run.app().tracking.playingChoice.playingSince.count(2) > 0; }, 20))
            << "deck 2 never read as playing";
    ASSERT_TRUE(run.waitForCycles(2, 10));
    for (size_t i = from; i < run.cycles().size(); ++i) {
        EXPECT_EQ(run.cycles()[i].result.trackId, one) << run.cycles()[i].result.note.toStdString();
    }

    // Deck 1 pauses: deck 2's track, with no more than one "paused" in between.
    from = run.cycles().size();
    sentAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(simulator->pause(1));
    ASSERT_TRUE(waitFor(from, sentAt, playingTrack(two)));
    const Cycle handedOver = firstCycle(run.cycles(), from, sentAt, playingTrack(two))->first;
    EXPECT_EQ(handedOver.result.deck, 2);
    EXPECT_EQ(handedOver.result.note,
              "Mixxx · platine 2 en lecture · suivi automatique de la platine en lecture.");
    int pausedInARow = 0;
    int mostPausedInARow = 0;
    for (size_t i = from; i < run.cycles().size(); ++i) {
        const DetectionResult& result = run.cycles()[i].result;
        SCOPED_TRACE(result.status.toStdString() + " · " + result.note.toStdString());
        EXPECT_TRUE(result.status == QLatin1String("playing") ||
                    result.status == QLatin1String("paused"));
        pausedInARow = result.status == QLatin1String("paused") ? pausedInARow + 1 : 0;
        mostPausedInARow = std::max(mostPausedInARow, pausedInARow);
        if (run.cycles()[i].publishedAt >= handedOver.publishedAt) {
            break;
        }
    }
    EXPECT_LE(mostPausedInARow, 1);
    // Deck 2 stays followed, and the engine was never started over for the switch.
    ASSERT_TRUE(run.waitForCycles(3, 15));
    EXPECT_EQ(run.cycles().back().result.trackId, two);
    EXPECT_EQ(run.app().tracking.engine.resets(), resetsAtStart);
    EXPECT_TRUE(run.app().tracking.enabled);
}

}  // namespace
}  // namespace zix::e2e
