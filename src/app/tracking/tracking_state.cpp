#include "app/bridge_app.h"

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
    controls.statusLabel->setText(result.note);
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
