#include "app/bridge_app.h"

#include "capture/audio/audio_monitor.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace zix {

void BridgeApp::invalidateTracking(const QString& note, bool clearWindow) {
    enabled = false;
    engine.reset();
    ++generation;
    ++calibrationRevision;
    testedDecks.clear();
    audibleConfirmed = false;
    if (calibrationWindow) {
        calibrationWindow->close();
    }
    calibrationWindow = nullptr;

    if (clearWindow) {
        selectedTarget.reset();
        selectedApplicationName.clear();
        selectedProcessStarted.clear();
        signalURL.reset();
        windowID.reset();
        regions.clear();
        calibratedAspect = 0;
        windowLabel->setText(QStringLiteral("Aucune fenêtre DJ sélectionnée"));
        if (audioStarted) {
            audioStarted = false;
            audioButton->setText(QStringLiteral("Tester le son"));
            audioLabel->setText(QStringLiteral("Capture arrêtée : logiciel changé"));
            QTimer::singleShot(0, this, [self = QPointer<BridgeApp>(this)]() {
                if (self && self->audioMonitor) {
                    self->audioMonitor->stop();
                }
            });
        }
    }
    publish({QStringLiteral("idle"), std::nullopt, std::nullopt, note});
}

void BridgeApp::publish(const DetectionResult& result, std::optional<qint64> observedAt) {
    statusLabel->setText(result.note);
    recordDiagnostic(result.status + QStringLiteral(" · ") + result.note);
    refreshSetup();
    dispatchStatus(result, observedAt);
}

}  // namespace zix
