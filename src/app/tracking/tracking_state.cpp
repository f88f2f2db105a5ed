#include "app/bridge_app.h"

#include "app/panel/on_air_line.h"
#include "app/tracking/tracking_resume.h"
#include "capture/windows/window_source.h"

#include <QLabel>

namespace zix {

void BridgeApp::stopTracking() {
    tracking.stop();
    ++tracking.calibrationRevision;
    tracking.audibleConfirmed = false;
    closeCalibrationEditor();
}

void BridgeApp::invalidateTracking(const QString& note, bool clearWindow) {
    // Another set-up starts: nothing stopped earlier waits to go on.
    resolveProblem(trackingPausedKey);
    tracking.testedDecks.clear();
    stopTracking();

    if (clearWindow) {
        tracking.forgetWindow();
        tracking.forgetRegions();
        setup.signalURL.reset();
        controls.windowLabel->setText(QStringLiteral("Aucune fenêtre DJ sélectionnée"));
        // A window no longer pinned is no longer a problem.
        resolveProblem(QStringLiteral("window"));
        stopAudioForChangedSoftware();
    }
    publish({QStringLiteral("idle"), std::nullopt, std::nullopt, note});
}

void BridgeApp::publish(const DetectionResult& result, std::optional<qint64> observedAt) {
    tracking.playingOnPage = result.status == QLatin1String("playing") ? result.deck : std::nullopt;
    controls.statusLabel->setText(result.note);
    controls.onAirLine->showTexts(onAirTexts(result, page.catalog));
    recordDiagnostic(result.status + QStringLiteral(" · ") + result.note);
    refreshSetup();
    dispatchStatus(result, observedAt);
    expectDJWindowTitle(result);
}

// The DJ window retitles itself after the playing track; the window source that restores it
// by title is told, so that a panel restarted mid-set finds it again.
void BridgeApp::expectDJWindowTitle(const DetectionResult& result) {
    if (const std::optional<QString> title =
                expectedWindowTitle(setup.software, followMode(), result, page.catalog)) {
        platform.windows->expectWindowTitle(*title);
    }
}

}  // namespace zix
