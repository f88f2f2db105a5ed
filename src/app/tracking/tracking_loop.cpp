#include "app/bridge_app.h"

#include "app/panel/setup_line.h"
#include "app/tracking/busy_guard.h"
#include "app/tracking/frame_reading.h"
#include "capture/windows/window_source.h"
#include "profiles/preflight.h"
#include "signal/audible_signal.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// The shape of the window may drift this much (width ÷ height) before the regions are
// considered to belong to another layout.
constexpr double windowShapeTolerance = 0.13;
// A frame whose capture and reading took longer than this is never fed to the engine.
constexpr qint64 staleFrameMs = 6000;
// An unforced automatic profile runs at most this often (seconds).
constexpr double automaticProfileInterval = 7;

DetectionResult plainResult(const QString& status, const QString& note) {
    return {status, std::nullopt, std::nullopt, note};
}

const QString windowUnavailableNote =
        QStringLiteral("Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.");

}  // namespace

std::shared_ptr<RecognizersPerThread> BridgeApp::frameRecognizers() {
    if (!tracking.recognizersPerThread) {
        tracking.recognizersPerThread =
                std::make_shared<RecognizersPerThread>(platform.recognizers);
    }
    return tracking.recognizersPerThread;
}

// One cycle of the tracking loop, started by the 1.2 s timer only. After each of its three
// waits the cycle goes on only while tracking is on, `generation` is unchanged and the same
// window is pinned; otherwise its work is dropped without a word.
QCoro::Task<> BridgeApp::tick() {
    const QPointer<BridgeApp> self(this);
    const auto publishCycle = [this](const DetectionResult& result,
                                     std::optional<qint64> observedAt = std::nullopt) {
        publish(result, observedAt);
        emit cyclePublished(result, observedAt);
    };

    // 1. The inbox, when a listing is due.
    co_await refreshInbox(false);
    if (!self) {
        co_return;
    }

    // 2. Audio staleness.
    flagSilentAudio();

    // 3. Guard.
    if (!tracking.enabled || tracking.busy ||
        static_cast<int>(tracking.regions.size()) != setup.deckCount || !tracking.selectedTarget) {
        co_return;
    }
    const DJWindowIdentity T = *tracking.selectedTarget;

    // 4. No catalog yet.
    if (page.catalog.empty()) {
        publishCycle(plainResult(
                QStringLiteral("reading"),
                QStringLiteral("Associez un événement et importez vos titres dans Live Sidekar.")));
        co_return;
    }

    // 5. No deck confirmed yet: the automatic profile, at most every 7 seconds.
    if (tracking.testedDecks.empty() &&
        platform.uptime() - tracking.lastAutomaticProfileAt > automaticProfileInterval) {
        co_await configureAutomatically(false);
        co_return;
    }

    // 6.
    tracking.audibleConfirmed = false;
    const bool Auto = controls.audibleToggle->isChecked();

    // 7. Follow mode.
    std::optional<AudibleSignal> S;
    FollowMode mode = FollowMode::deck1;
    if (Auto) {
        S = readSignal();
        // Deck n follows deck n; never MASTER.
        const std::optional<FollowMode> audible = S && S->audibleDeck && *S->audibleDeck >= 1
                                                          ? followModeFromRaw(*S->audibleDeck)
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

    // 8.
    const BusyGuard holdsBusy(*this);
    const quint64 G = tracking.generation;
    const CatalogMatcher M = page.catalogMatcher;
    const std::vector<Rect> R = tracking.regions;
    const DJSoftware Sw = setup.software;

    const auto stillCurrent = [&] {
        return self && tracking.enabled && tracking.generation == G && tracking.selectedTarget &&
               *tracking.selectedTarget == T;
    };
    // Failure path: the window lookup, the capture or the recognition failed.
    const auto failed = [&] {
        if (self && tracking.enabled && tracking.generation == G) {
            tracking.engine.reset();
            publishCycle(plainResult(QStringLiteral("unavailable"), windowUnavailableNote));
        }
    };

    // 9.
    const Result<CandidateWindow> W = co_await selectedWindow(T);
    if (!self) {
        co_return;
    }
    if (!W) {
        failed();
        co_return;
    }
    // 10.
    if (!stillCurrent()) {
        co_return;
    }

    // 11. Window shape.
    const QRectF frame = W.value().frame;
    const double a = frame.width() / frame.height();
    if (!(std::abs(a - tracking.calibratedAspect) < windowShapeTolerance)) {
        tracking.engine.reset();
        tracking.testedDecks.clear();
        tracking.lastAutomaticProfileAt = distantPast;
        publishCycle(plainResult(QStringLiteral("unavailable"),
                                 QStringLiteral("La fenêtre du logiciel a changé. Le profil "
                                                "automatique va être recalculé.")));
        co_return;
    }

    // 12.
    const qint64 capturedAt = platform.now();
    const double uptime = platform.uptime();

    // 13.
    const Result<QImage> I = co_await capture(W.value());
    if (!self) {
        co_return;
    }
    if (!I) {
        failed();
        co_return;
    }
    // 14.
    if (!stillCurrent()) {
        co_return;
    }

    // 15. Recognition in the background, on copies. (Its arguments are named values: GCC 12
    // destroys some temporaries of a co_await expression twice.)
    FrameReadingJob job{I.value(), R, M, allowsMaster(Sw)};
    std::shared_ptr<RecognizersPerThread> recognizers = frameRecognizers();
    const Result<std::vector<DeckObservation>> O =
            co_await readFrame(*tracking.recognitionPool, std::move(job), std::move(recognizers));
    if (!self) {
        co_return;
    }
    if (!O) {
        failed();
        co_return;
    }
    // 16.
    if (!stillCurrent()) {
        co_return;
    }

    // 17.
    const std::set<int> ready = CalibrationAudit::readyDecks(O.value(), R);
    tracking.testedDecks.insert(ready.begin(), ready.end());

    // 18. Stale frame.
    if (platform.now() - capturedAt > staleFrameMs) {
        tracking.engine.reset();
        publishCycle(plainResult(
                QStringLiteral("unavailable"),
                QStringLiteral(
                        "Reconnaissance trop lente. Aucune ancienne capture n’est utilisée.")));
        co_return;
    }

    // 19. Signal re-check.
    if (Auto) {
        const std::optional<AudibleSignal> S2 = readSignal();
        const std::optional<AudibleScope> scope = signalScope();
        const bool holds = S2 && S2->audibleDeck == S->audibleDeck && scope &&
                           S->validatedDeck(*scope, platform.now()).has_value();
        if (!holds) {
            tracking.engine.reset();
            publishCycle(plainResult(QStringLiteral("ambiguous"),
                                     QStringLiteral("Le signal audio a changé ou expiré pendant la "
                                                    "lecture. Vérification en cours…")));
            co_return;
        }
    }

    // 20.
    const DetectionResult result = tracking.engine.update(O.value(), mode, uptime, name(Sw));
    // 21.
    tracking.audibleConfirmed = Auto && result.status == QLatin1String("playing");
    // 22.
    const QString note = tracking.audibleConfirmed
                                 ? name(Sw) + QStringLiteral(" · platine ") +
                                           QString::number(result.deck.value_or(0)) +
                                           QStringLiteral(
                                                   " audible · signal local et lecture "
                                                   "confirmés.")
                                 : result.note;
    // 23.
    publishCycle({result.status, result.trackId, result.deck, note},
                 Auto ? std::min(S->observedAt, capturedAt) : capturedAt);
    // 24. `busy` goes back to false with holdsBusy.
}

void BridgeApp::toggleDetection() {
    if (tracking.enabled) {
        // Stop.
        tracking.enabled = false;
        tracking.engine.reset();
        ++tracking.generation;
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
    // 1.
    if (!tracking.selectedTarget) {
        controls.statusLabel->setText(QStringLiteral("Choisissez la fenêtre du logiciel DJ."));
        return;
    }
    // 2.
    if (static_cast<int>(tracking.regions.size()) != setup.deckCount ||
        !std::isfinite(tracking.calibratedAspect) || tracking.calibratedAspect <= 0) {
        controls.statusLabel->setText(QStringLiteral(
                "Le profil automatique n’est pas encore prêt. Cliquez Détecter le logiciel."));
        profileLater();
        return;
    }
    // 3. and 4.
    const std::set<int> required =
            requiredDecks(setup.deckCount, controls.audibleToggle->isChecked(), followMode());
    if (!std::includes(tracking.testedDecks.begin(), tracking.testedDecks.end(), required.begin(),
                       required.end())) {
        controls.statusLabel->setText(
                QStringLiteral("Chargez un titre de votre bibliothèque : le profil "
                               "automatique va confirmer la platine."));
        profileLater();
        return;
    }
    // 5.
    if (controls.audibleToggle->isChecked() && !readSignal()) {
        controls.statusLabel->setText(QStringLiteral(
                "Signal audio absent ou périmé. Choisissez un fichier d’adaptateur frais, ou "
                "désactivez Auto pour choisir une platine."));
        return;
    }
    // 6.
    closeCalibrationEditor();
    // 7.
    tracking.enabled = true;
    ++tracking.generation;
    ++tracking.calibrationRevision;
    tracking.engine.reset();
    // 8.
    publish(plainResult(QStringLiteral("reading"),
                        name(setup.software) +
                                QStringLiteral(" · suivi activé. Attente d’une lecture stable…")));
}

}  // namespace zix
