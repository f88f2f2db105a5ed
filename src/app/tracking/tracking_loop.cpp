#include "app/bridge_app.h"

#include "app/panel/setup_line.h"
#include "app/tracking/busy_guard.h"
#include "app/tracking/frame_reading.h"
#include "app/tracking/freed_memory.h"
#include "app/tracking/pinned_capture.h"
#include "capture/windows/window_source.h"
#include "core/playing_deck_choice.h"
#include "profiles/preflight.h"
#include "signal/audible_signal.h"

#include <QCheckBox>
#include <QLabel>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// A frame whose capture and reading took longer than this is never fed to the engine.
constexpr qint64 staleFrameMs = 6000;
// An unforced automatic profile runs at most this often (seconds).
constexpr double automaticProfileInterval = 7;

DetectionResult plainResult(const QString& status, const QString& note) {
    return {status, std::nullopt, std::nullopt, note};
}

// The problems line's key for a pinned window that cannot be captured.
const QString windowProblemKey = QStringLiteral("window");

const QString windowUnavailableNote =
        QStringLiteral("Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.");

// Journals what a deck shows when it matches no catalog track, once per text read.
void journalUnmatchedDecks(BridgeApp& app, const std::vector<DeckObservation>& observations) {
    constexpr qsizetype shownCharacters = 40;
    for (size_t i = 0; i < observations.size(); ++i) {
        const int deck = static_cast<int>(i) + 1;
        const QString& text = observations[i].unmatchedText;
        QString& journaled = app.tracking.journaledUnmatched[deck];
        if (observations[i].track || text.isEmpty() || text == journaled) {
            continue;
        }
        journaled = text;
        app.recordDiagnostic(QStringLiteral("Platine ") + QString::number(deck) +
                             QStringLiteral(" : aucun titre du catalogue ne correspond à « ") +
                             text.left(shownCharacters) + QStringLiteral(" »"));
    }
}

}  // namespace

std::shared_ptr<RecognizersPerThread> BridgeApp::frameRecognizers() {
    if (!tracking.recognizersPerThread) {
        tracking.recognizersPerThread =
                std::make_shared<RecognizersPerThread>(platform.recognizers);
    }
    return tracking.recognizersPerThread;
}

// One cycle of the tracking loop, started by the 1.2 s timer only. After each of its three
// waits the cycle goes on only while its work ticket holds (tracking on, nothing dropped,
// the same window pinned); otherwise its work is dropped without a word.
QCoro::Task<> BridgeApp::tick() {
    const QPointer<BridgeApp> self(this);
    const auto publishCycle = [this](const DetectionResult& result,
                                     std::optional<qint64> observedAt = std::nullopt) {
        publish(result, observedAt);
        emit cyclePublished(result, observedAt);
    };

    // The inbox, when a listing is due.
    co_await refreshInbox(false);
    if (!self) {
        co_return;
    }

    // A running sound check that hears nothing says so.
    flagSilentAudio();

    // Nothing to do unless tracking is on, idle, calibrated for every deck and pinned to a window.
    if (!tracking.enabled || tracking.busy ||
        static_cast<int>(tracking.regions.size()) != setup.deckCount || !tracking.selectedTarget) {
        co_return;
    }
    const DJWindowIdentity target = *tracking.selectedTarget;

    // No catalog yet.
    if (page.catalog.empty()) {
        publishCycle(plainResult(
                QStringLiteral("reading"),
                QStringLiteral("Associez un événement et importez vos titres dans Live Sidekar.")));
        co_return;
    }

    // No deck confirmed yet, or not the one followed: the automatic profile, at most every
    // 7 seconds after the last run ended.
    // With the playing deck followed, any deck seen showing a track or counters may be the
    // one that plays: the profile runs again while one of them is unconfirmed.
    const FollowMode followed = followMode();
    const std::optional<int> chosenDeck = namedDeck(followed);
    const bool choosesItself = !controls.audibleToggle->isChecked();
    const bool followedUnconfirmed =
            tracking.testedDecks.empty() ||
            (choosesItself && chosenDeck && !tracking.testedDecks.count(*chosenDeck)) ||
            (choosesItself && followed == FollowMode::playing &&
             !std::includes(tracking.testedDecks.begin(), tracking.testedDecks.end(),
                            tracking.shownDecks.begin(), tracking.shownDecks.end()));
    if (followedUnconfirmed &&
        platform.uptime() - tracking.lastAutomaticProfileAt > automaticProfileInterval) {
        co_await configureAutomatically(false);
        co_return;
    }

    // The audible confirmation is earned again by every cycle.
    tracking.audibleConfirmed = false;
    const bool followsAdapter = controls.audibleToggle->isChecked();

    // The followed deck: the adapter's audible deck with Auto, else the chosen mode.
    std::optional<AudibleSignal> signal;
    FollowMode mode = FollowMode::deck1;
    if (followsAdapter) {
        signal = readSignal();
        // Deck n follows deck n; never MASTER.
        const std::optional<FollowMode> audible =
                signal && signal->audibleDeck && *signal->audibleDeck >= 1
                        ? followModeFromRaw(*signal->audibleDeck)
                        : std::nullopt;
        if (!audible) {
            tracking.engine.reset();
            publishCycle(
                    plainResult(QStringLiteral("ambiguous"),
                                QStringLiteral("Platine audible non confirmée : signal absent, "
                                               "ambigu ou périmé. Désactivez Auto pour choisir "
                                               "la platine.")));
            co_return;
        }
        mode = *audible;
    } else {
        mode = followMode();
    }

    // Hold busy and copy what the background work reads.
    const BusyGuard holdsBusy(*this);
    // Declared before the capture and its readings: runs once they are freed.
    const FreedMemoryReturn returnsFreedMemory(*this);
    const WorkTicket work = tracking.startWork(target).whileTracking();
    const CatalogMatcher matcher = page.catalogMatcher;
    const std::vector<Rect> readRegions = tracking.regions;
    const DJSoftware software = setup.software;

    // Failure path: the window lookup, the capture or the recognition failed.
    const auto failed = [&] {
        if (!work.overtaken() && tracking.enabled) {
            tracking.engine.reset();
            publishCycle(plainResult(QStringLiteral("unavailable"), windowUnavailableNote));
        }
    };

    // Find the pinned window, check its shape and capture it; dropped when overtaken
    // during either wait.
    PinnedCaptureRules rules;
    rules.stillCurrent = [&work] { return !work.stale(); };
    rules.expectedAspect = tracking.calibratedAspect;
    const PinnedCapture shot = co_await capturePinnedWindow(target, std::move(rules));
    switch (shot.outcome) {
        case PinnedCapture::Outcome::captured:
            resolveProblem(windowProblemKey);
            // Without waiting for the next window search.
            pinnedWindowShown();
            break;
        case PinnedCapture::Outcome::dropped:
            co_return;
        case PinnedCapture::Outcome::windowMissing:
        case PinnedCapture::Outcome::captureFailed:
            failed();
            // On the problems line too; the publication above journaled it.
            if (!work.stale() && problems.board.raise(windowProblemKey, windowUnavailableNote)) {
                refreshProblems();
            }
            co_return;
        case PinnedCapture::Outcome::shapeChanged:
            // A window of another shape no longer fits the regions: profile again.
            tracking.engine.reset();
            tracking.testedDecks.clear();
            tracking.lastAutomaticProfileAt = distantPast;
            publishCycle(plainResult(QStringLiteral("unavailable"),
                                     QStringLiteral("La fenêtre du logiciel a changé. Le profil "
                                                    "automatique va être recalculé.")));
            co_return;
    }
    // The frame's time, for staleness and for the engine.
    const qint64 capturedAt = shot.startedAt;
    const double uptime = shot.startedUptime;

    // Recognition in the background, on copies. (Its arguments are named values: GCC 12
    // destroys some temporaries of a co_await expression twice.)
    FrameReadingJob job{shot.image, readRegions, matcher, allowsMaster(software)};
    job.memory = tracking.readingMemory;
    job.context = ReadingContext{tracking.calibrationRevision,
                                 tracking.engine.resets(),
                                 shot.window.windowID,
                                 matcher.identity(),
                                 readRegions,
                                 job.allowMaster,
                                 shot.image.size()};
    std::shared_ptr<RecognizersPerThread> recognizers = frameRecognizers();
    const Result<std::vector<DeckObservation>> observations =
            co_await readFrame(*tracking.recognitionPool, std::move(job), std::move(recognizers));
    if (work.gone()) {
        co_return;
    }
    // The next frame gets a worker per region this one had to recognise.
    const int recognised = tracking.readingMemory ? tracking.readingMemory->recognisedRegions()
                                                  : static_cast<int>(readRegions.size());
    tracking.recognitionPool->setMaxThreadCount(
            tracking.recognitionWorkers.afterFrame(recognised, uptime));
    if (!observations) {
        failed();
        co_return;
    }
    // Dropped when overtaken during the reading.
    if (work.stale()) {
        co_return;
    }

    // Every deck read well enough counts as confirmed.
    const std::set<int> ready = CalibrationAudit::readyDecks(observations.value(), readRegions);
    tracking.testedDecks.insert(ready.begin(), ready.end());

    // A frame that took too long is never fed to the engine.
    if (platform.now() - capturedAt > staleFrameMs) {
        tracking.engine.reset();
        publishCycle(plainResult(
                QStringLiteral("unavailable"),
                QStringLiteral(
                        "Reconnaissance trop lente. Aucune ancienne capture n’est utilisée.")));
        co_return;
    }

    // With Auto, the signal must still name the same deck and still be valid.
    if (followsAdapter) {
        const std::optional<AudibleSignal> signalNow = readSignal();
        const std::optional<AudibleScope> scope = signalScope();
        const bool holds = signalNow && signalNow->audibleDeck == signal->audibleDeck && scope &&
                           signal->validatedDeck(*scope, platform.now()).has_value();
        if (!holds) {
            tracking.engine.reset();
            publishCycle(plainResult(QStringLiteral("ambiguous"),
                                     QStringLiteral("Le signal audio a changé ou expiré pendant la "
                                                    "lecture. Vérification en cours…")));
            co_return;
        }
    }

    // Feed the engine; with the playing deck followed, the rule picks the deck.
    journalUnmatchedDecks(*this, observations.value());
    tracking.unreadableCounters.observe(observations.value());
    const DetectionResult result = tracking.unreadableCounters.explained(
            mode == FollowMode::playing
                    ? followPlayingDeck(tracking.engine, tracking.playingChoice,
                                        observations.value(), uptime, name(software))
                    : tracking.engine.update(observations.value(), mode, uptime, name(software)));
    // Another choice: should the DJ come back to the playing deck, the deck followed until
    // then leads while it plays, not one that led before.
    if (mode != FollowMode::playing) {
        tracking.playingChoice = PlayingDeckChoice{namedDeck(mode), {}};
    }
    // A pause that only this panel's delay between frames caused never reaches the page.
    if (tracking.starvedPause.holdsBack(result, uptime, tracking.playingOnPage)) {
        recordDiagnostic(QStringLiteral("Pause non publiée : capture retardée par le panneau."));
        co_return;
    }
    // Audible only when the adapter's deck is the one found playing.
    tracking.audibleConfirmed = followsAdapter && result.status == QLatin1String("playing");
    // The note says so when the audible deck is confirmed.
    const QString note = tracking.audibleConfirmed
                                 ? name(software) + QStringLiteral(" · platine ") +
                                           QString::number(result.deck.value_or(0)) +
                                           QStringLiteral(
                                                   " audible · signal local et lecture "
                                                   "confirmés.")
                                 : result.note;
    // Publish, observed at the older of the signal and the frame.
    publishCycle({result.status, result.trackId, result.deck, note},
                 followsAdapter ? std::min(signal->observedAt, capturedAt) : capturedAt);
    // `busy` goes back to false with holdsBusy.
}

void BridgeApp::toggleDetection() {
    if (tracking.enabled) {
        // Stop.
        tracking.stop();
        tracking.audibleConfirmed = false;
        publish(plainResult(QStringLiteral("idle"),
                            QStringLiteral("Détection arrêtée. Zones validées conservées ; vous "
                                           "pouvez reprendre le suivi.")));
        return;
    }

    // Start.
    const auto profileLater = [this] {
        QTimer::singleShot(0, this, [self = QPointer<BridgeApp>(this)] {
            if (self) {
                self->configureAutomatically(true);
            }
        });
    };
    // A window must be pinned.
    if (!tracking.selectedTarget) {
        showProblem(QStringLiteral("Choisissez la fenêtre du logiciel DJ."));
        return;
    }
    // Regions for every deck and a known window shape.
    if (static_cast<int>(tracking.regions.size()) != setup.deckCount ||
        !std::isfinite(tracking.calibratedAspect) || tracking.calibratedAspect <= 0) {
        showProblem(QStringLiteral(
                "Le profil automatique n’est pas encore prêt. Cliquez Détecter le logiciel."));
        profileLater();
        return;
    }
    // Every deck the follow mode needs must be confirmed, or the automatic profile runs.
    if (!followedDecksConfirmed(setup.deckCount, controls.audibleToggle->isChecked(), followMode(),
                                tracking.testedDecks)) {
        showProblem(
                QStringLiteral("Chargez un titre de votre bibliothèque : le profil "
                               "automatique va confirmer la platine."));
        profileLater();
        return;
    }
    // With Auto, a fresh signal.
    if (controls.audibleToggle->isChecked() && !readSignal()) {
        showProblem(QStringLiteral(
                "Signal audio absent ou périmé. Choisissez un fichier d’adaptateur frais, ou "
                "désactivez Auto pour choisir une platine."));
        return;
    }
    // The editor, if open, would edit regions that tracking now uses.
    closeCalibrationEditor();
    // Tracking on, with a fresh engine; work in flight and open editors are dropped.
    tracking.enabled = true;
    ++tracking.generation;
    ++tracking.calibrationRevision;
    tracking.engine.reset();
    // Tell the DJ.
    publish(plainResult(QStringLiteral("reading"),
                        name(setup.software) +
                                QStringLiteral(" · suivi activé. Attente d’une lecture stable…")));
}

}  // namespace zix
