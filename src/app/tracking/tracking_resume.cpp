#include "app/bridge_app.h"

#include "app/tracking/tracking_resume.h"

#include <QPushButton>

#include <cmath>

namespace zix {

void BridgeApp::noteTrackingPaused(const QString& text) {
    // The published note already journals why tracking stopped.
    problems.board.raise(trackingPausedKey, text);
    refreshProblems();
}

void BridgeApp::resumeTracking() {
    if (tracking.enabled) {
        resolveProblem(trackingPausedKey);
        return;
    }
    // Without a window the start says what is missing.
    if (!tracking.selectedTarget) {
        toggleDetection();
        return;
    }
    // The editor would edit regions that tracking now uses.
    closeCalibrationEditor();
    ++tracking.calibrationRevision;
    // Without regions that fit, the automatic profile finds them and turns tracking on.
    if (static_cast<int>(tracking.regions.size()) != setup.deckCount ||
        !std::isfinite(tracking.calibratedAspect) || tracking.calibratedAspect <= 0) {
        configureAutomatically(true);
        return;
    }
    // The regions in use go on; decks not confirmed yet are profiled by the next tick.
    tracking.enabled = true;
    tracking.restartReading();
    tracking.lastAutomaticProfileAt = distantPast;
    publish({QStringLiteral("reading"), std::nullopt, std::nullopt,
             name(setup.software) +
                     QStringLiteral(" · suivi repris. Attente d’une lecture stable…")});
}

}  // namespace zix
