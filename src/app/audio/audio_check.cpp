#include "app/bridge_app.h"

#include "capture/audio/audio_display.h"
#include "capture/audio/audio_errors.h"
#include "capture/audio/audio_level.h"
#include "capture/audio/audio_monitor.h"
#include "capture/windows/window_source.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <cstdio>

namespace zix {

namespace {

const QString idleTitle = QStringLiteral("Tester le son");

// printf's own rounding, so that -0.4 reads "-0" exactly as the level format asks.
QString noDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return QString::fromLatin1(text);
}

QString levelText(const AudioLevel& level) {
    if (level.hasSignal()) {
        return QStringLiteral("Audio reçu · %1 dBFS · %2 Hz · identité à confirmer")
                .arg(noDecimals(level.decibels()), noDecimals(level.sampleRate));
    }
    return QStringLiteral("Audio reçu mais silencieux · %1 dBFS · vérifiez la sortie")
            .arg(noDecimals(level.decibels()));
}

qint64 millisecondsSince1970(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Whether the process of the chosen window still runs, and is still the one that was chosen:
// a process id reused by another program after the DJ application quit does not count.
bool applicationRuns(WindowSource& windows, const DJWindowIdentity& target,
                     const QString& processStarted) {
    const std::optional<qint64> started = windows.launchTimeMs(target.processID);
    return started && (processStarted.isEmpty() || QString::number(*started) == processStarted);
}

}  // namespace

QCoro::Task<> BridgeApp::toggleAudioMonitor() {
    // Only test set-ups go without a monitor; while a start is opening the button is off.
    if (!audioMonitor || !audioButton->isEnabled()) {
        co_return;
    }
    const QPointer<BridgeApp> self(this);

    if (audioStarted) {
        audioStarted = false;
        audioButton->setText(idleTitle);
        audioLabel->setText(QStringLiteral("Capture audio arrêtée"));
        recordDiagnostic(QStringLiteral("Capture audio arrêtée par le DJ."));
        co_await audioMonitor->stop();
        co_return;
    }

    const bool useApplication = audioSourcePicker->currentIndex() == 0;
    if (useApplication && !selectedTarget) {
        const QString text =
                QStringLiteral("Choisissez d’abord la fenêtre DJ ou la sortie système.");
        audioLabel->setText(text);
        recordDiagnostic(text);
        co_return;
    }
    audioLabel->setText(QStringLiteral("Ouverture de la capture audio locale…"));
    audioButton->setEnabled(false);

    const auto fail = [this](const ErrorValue& error) {
        audioStarted = false;
        audioButton->setText(idleTitle);
        const QString text = QStringLiteral("Capture impossible : ") + error.description;
        audioLabel->setText(text);
        recordDiagnostic(
                text +
                QStringLiteral(
                        " Vérifiez Enregistrement de l’écran et la sortie audio de Rekordbox."));
        audioButton->setEnabled(true);
    };

    const Result<AudioDisplay> display = firstAudioDisplay();
    if (!display) {
        fail(display.error());
        co_return;
    }
    std::optional<DJWindowIdentity> target;
    if (useApplication) {
        if (!selectedTarget ||
            !applicationRuns(*platform.windows, *selectedTarget, selectedProcessStarted)) {
            fail(audioApplicationGoneError());
            co_return;
        }
        target = selectedTarget;
    }
    const QString applicationName = selectedApplicationName;

    const Result<void> started = co_await audioMonitor->start(
            target ? std::optional<qint64>(target->processID) : std::nullopt, display.value());
    if (!self) {
        co_return;
    }
    if (!started) {
        fail(started.error());
        co_return;
    }
    if (target && selectedTarget != target) {
        // The window was cleared or replaced while the capture opened: what it would measure
        // is no longer the chosen software's sound.
        audioStarted = false;
        audioButton->setText(idleTitle);
        audioLabel->setText(QStringLiteral("Capture arrêtée : logiciel changé"));
        audioButton->setEnabled(true);
        co_await audioMonitor->stop();
        co_return;
    }

    audioStarted = true;
    lastAudioAt.reset();
    lastAudioHasSignal.reset();
    audioButton->setText(QStringLiteral("Arrêter le test"));
    audioLabel->setText(QStringLiteral("Capture ouverte · en attente d’échantillons audio…"));
    recordDiagnostic(QStringLiteral("Capture ScreenCaptureKit ouverte pour ") +
                     (useApplication ? applicationName : QStringLiteral("la sortie système")) +
                     QStringLiteral(". Le son reste sur ce Mac."));
    audioButton->setEnabled(true);
}

void BridgeApp::installAudioCallbacks() {
    if (!audioMonitor) {
        return;
    }
    const QPointer<BridgeApp> self(this);
    audioMonitor->onLevel = [self](const AudioLevel& level) {
        if (self) {
            self->audioLevelReceived(level);
        }
    };
    audioMonitor->onFailure = [self](const QString& description) {
        if (self) {
            self->audioCaptureFailed(description);
        }
    };
}

void BridgeApp::audioLevelReceived(const AudioLevel& level) {
    // A level that arrives just after the DJ stopped the test still shows.
    lastAudioAt = millisecondsSince1970(level.observedAt);
    audioLabel->setText(levelText(level));
    const bool hasSignal = level.hasSignal();
    if (lastAudioHasSignal != hasSignal) {
        recordDiagnostic(hasSignal ? QStringLiteral("Un signal PCM local est reçu depuis la source "
                                                    "choisie. Cela ne prouve pas quelle platine "
                                                    "est audible.")
                                   : QStringLiteral("Des échantillons PCM sont reçus, mais leur "
                                                    "niveau reste sous le seuil de signal."));
        lastAudioHasSignal = hasSignal;
    }
}

void BridgeApp::audioCaptureFailed(const QString& description) {
    audioStarted = false;
    audioButton->setText(idleTitle);
    const QString text = QStringLiteral("Capture audio interrompue : ") + description;
    audioLabel->setText(text);
    recordDiagnostic(text);
}

}  // namespace zix
