/*
 * Runs the local sound check: a toggle opens or closes an audio monitor on the chosen DJ
 * application's process, or on the system output, and updates the button, meter and label to
 * match. Before starting, the toggle checks that an audio display exists and that the chosen
 * process still runs with the recorded launch time. After the start returns, it checks again that
 * the selection has not changed. Once running, the monitor's level and failure callbacks feed the
 * same label and meter, and the diagnostics journal. All of these operations share
 * audio.audioStarted, lastAudioAt and lastAudioHasSignal, which the periodic silence check and the
 * software-change stop also read.
 */
#include "app/bridge_app.h"
#include "app/panel/setup_line.h"

#include "capture/audio/audio_display.h"
#include "capture/audio/audio_errors.h"
#include "capture/audio/audio_level.h"
#include "capture/audio/audio_monitor.h"
#include "capture/windows/window_source.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace zix {

namespace {

// The button's title whenever no check runs; every path that ends a check puts it back.
const QString idleTitle = QStringLiteral("Tester le son");

// printf's own rounding, so that -0.4 reads "-0" exactly as the level format asks.
QString noDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return QString::fromLatin1(text);
}

// Picks the text by hasSignal and rounds each number through noDecimals. For example, a level of
// -12.4 dBFS at 48000 Hz gives "Audio reçu · -12 dBFS · 48000 Hz · identité à confirmer".
QString levelText(const AudioLevel& level) {
    if (level.hasSignal()) {
        return QStringLiteral("Audio reçu · %1 dBFS · %2 Hz · identité à confirmer")
                .arg(noDecimals(level.decibels()), noDecimals(level.sampleRate));
    }
    return QStringLiteral("Audio reçu mais silencieux · %1 dBFS · vérifiez la sortie")
            .arg(noDecimals(level.decibels()));
}

// Converts the level's system_clock time to whole milliseconds since the epoch, so flagSilentAudio
// can subtract it from platform.now().
qint64 millisecondsSince1970(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Whether the process of the chosen window still runs, and is still the one that was chosen:
// a process id reused by another program after the DJ application quit does not count.
bool applicationRuns(WindowSource& windows, const DJWindowIdentity& target,
                     const QString& processStarted) {
    // With no launch time, the process counts as gone. With an empty recorded start, only
    // existence is checked; otherwise the launch time must match the recorded decimal text
    // exactly.
    const std::optional<qint64> started = windows.launchTimeMs(target.processID);
    return started && (processStarted.isEmpty() || QString::number(*started) == processStarted);
}

// Audio levels older than this (ms) mean the sound check hears nothing.
constexpr qint64 audioStaleMs = 4000;

}  // namespace

// Defined here, where AudioMonitor is a complete type, because destroying the unique_ptr member
// needs it.
AudioState::AudioState() = default;
AudioState::~AudioState() = default;

// Each call either stops a running check or tries to start one. Every path that disables the
// button re-enables it before returning, unless the object is gone.
QCoro::Task<> BridgeApp::toggleAudioMonitor() {
    // Only test set-ups go without a monitor; while a start is opening the button is off.
    if (!audio.audioMonitor || !controls.audioButton->isEnabled()) {
        co_return;
    }
    // The object may be destroyed while a co_await is suspended; this pointer becomes null then,
    // and is tested after the start returns.
    const QPointer<BridgeApp> self(this);

    // The panel shows idle before the monitor's stop is awaited, so the DJ sees the change at
    // once.
    if (audio.audioStarted) {
        audio.audioStarted = false;
        controls.audioButton->setText(idleTitle);
        controls.audioMeter->setValue(controls.audioMeter->minimum());
        controls.audioLabel->setText(QStringLiteral("Capture audio arrêtée"));
        recordDiagnostic(QStringLiteral("Capture audio arrêtée par le DJ."));
        co_await audio.audioMonitor->stop();
        co_return;
    }

    // Index 0 means the chosen DJ application; any other index leaves the target empty, so the
    // monitor starts on the system output.
    const bool useApplication = controls.audioSourcePicker->currentIndex() == 0;
    if (useApplication && !tracking.selectedTarget) {
        const QString text =
                QStringLiteral("Choisissez d’abord la fenêtre DJ ou la sortie système.");
        controls.audioLabel->setText(text);
        recordDiagnostic(text);
        co_return;
    }
    controls.audioLabel->setText(QStringLiteral("Ouverture de la capture audio locale…"));
    // While the button is off, a second click returns at the first guard, so two starts cannot
    // overlap.
    controls.audioButton->setEnabled(false);

    // Shared by every failure of the start path: it puts the panel back to idle, journals a hint
    // naming the software, and re-enables the button.
    const auto fail = [this](const ErrorValue& error) {
        audio.audioStarted = false;
        controls.audioButton->setText(idleTitle);
        controls.audioMeter->setValue(controls.audioMeter->minimum());
        const QString text = QStringLiteral("Capture impossible : ") + error.description;
        controls.audioLabel->setText(text);
        recordDiagnostic(text + QStringLiteral(" Vérifiez la sortie audio ") +
                         ofSoftware(setup.software) + QStringLiteral("."));
        controls.audioButton->setEnabled(true);
    };

    // An audio display is required in both modes, so its absence fails the start before any
    // process check.
    const Result<AudioDisplay> display = firstAudioDisplay();
    if (!display) {
        fail(display.error());
        co_return;
    }
    std::optional<DJWindowIdentity> target;
    if (useApplication) {
        if (!tracking.selectedTarget ||
            !applicationRuns(*platform.windows, *tracking.selectedTarget,
                             tracking.selectedProcessStarted)) {
            fail(audioApplicationGoneError());
            co_return;
        }
        target = tracking.selectedTarget;
    }
    // Copied before the await, so the journal names the application chosen when the start began.
    const QString applicationName = tracking.selectedApplicationName;

    const Result<void> started = co_await audio.audioMonitor->start(
            target ? std::optional<qint64>(target->processID) : std::nullopt, display.value());
    // Nothing is touched once the object has been destroyed during the start.
    if (!self) {
        co_return;
    }
    if (!started) {
        fail(started.error());
        co_return;
    }
    // Also true when the selection was cleared, since an empty optional differs from a set target.
    if (target && tracking.selectedTarget != target) {
        // The window was cleared or replaced while the capture opened: what it would measure
        // is no longer the chosen software's sound.
        audio.audioStarted = false;
        controls.audioButton->setText(idleTitle);
        controls.audioMeter->setValue(controls.audioMeter->minimum());
        controls.audioLabel->setText(QStringLiteral("Capture arrêtée : logiciel changé"));
        controls.audioButton->setEnabled(true);
        co_await audio.audioMonitor->stop();
        co_return;
    }

    audio.audioStarted = true;
    // Cleared so the silence check waits for this run's first level, and so the first level of
    // this run always journals its state.
    audio.lastAudioAt.reset();
    audio.lastAudioHasSignal.reset();
    controls.audioButton->setText(QStringLiteral("Arrêter le test"));
    controls.audioLabel->setText(
            QStringLiteral("Capture ouverte · en attente d’échantillons audio…"));
    recordDiagnostic(QStringLiteral("Capture audio ouverte pour ") +
                     (useApplication ? applicationName : QStringLiteral("la sortie système")) +
                     QStringLiteral(". Le son reste sur cet ordinateur."));
    controls.audioButton->setEnabled(true);
}

// The callbacks capture a QPointer rather than this, so a level or failure arriving after
// destruction does nothing.
void BridgeApp::installAudioCallbacks() {
    if (!audio.audioMonitor) {
        return;
    }
    const QPointer<BridgeApp> self(this);
    audio.audioMonitor->onLevel = [self](const AudioLevel& level) {
        if (self) {
            self->audioLevelReceived(level);
        }
    };
    audio.audioMonitor->onFailure = [self](const QString& description) {
        if (self) {
            self->audioCaptureFailed(description);
        }
    };
}

void BridgeApp::audioLevelReceived(const AudioLevel& level) {
    // A level that arrives just after the DJ stopped the test still shows.
    audio.lastAudioAt = millisecondsSince1970(level.observedAt);
    controls.audioLabel->setText(levelText(level));
    // The meter clamps to the floor and rounds. For example, -72.3 dBFS shows -60, and -12.6 shows
    // -13.
    controls.audioMeter->setValue(audioMeterValue(level.decibels()));
    const bool hasSignal = level.hasSignal();
    // Journals only when the state changes. An empty optional differs from both true and false, so
    // the first level of a run always writes.
    if (audio.lastAudioHasSignal != hasSignal) {
        recordDiagnostic(hasSignal ? QStringLiteral("Un signal PCM local est reçu depuis la source "
                                                    "choisie. Cela ne prouve pas quelle platine "
                                                    "est audible.")
                                   : QStringLiteral("Des échantillons PCM sont reçus, mais leur "
                                                    "niveau reste sous le seuil de signal."));
        audio.lastAudioHasSignal = hasSignal;
    }
}

// The monitor reported the end itself, so the panel goes back to idle without calling stop.
void BridgeApp::audioCaptureFailed(const QString& description) {
    audio.audioStarted = false;
    controls.audioButton->setText(idleTitle);
    controls.audioMeter->setValue(controls.audioMeter->minimum());
    const QString text = QStringLiteral("Capture audio interrompue : ") + description;
    controls.audioLabel->setText(text);
    recordDiagnostic(text);
}

// Needs at least one level in this run. For example, with the last level at 10000 ms and now at
// 14500 ms, the 4500 ms gap exceeds 4000 and the warning shows.
void BridgeApp::flagSilentAudio() {
    if (audio.audioStarted && audio.lastAudioAt &&
        platform.now() - *audio.lastAudioAt > audioStaleMs) {
        controls.audioLabel->setText(
                QStringLiteral("Aucun échantillon récent · vérifiez la source et la sortie audio"));
    }
}

void BridgeApp::stopAudioForChangedSoftware() {
    if (!audio.audioStarted) {
        return;
    }
    audio.audioStarted = false;
    controls.audioButton->setText(idleTitle);
    controls.audioMeter->setValue(controls.audioMeter->minimum());
    controls.audioLabel->setText(QStringLiteral("Capture arrêtée : logiciel changé"));
    // The stop runs from a zero-delay timer on a later turn of the event loop, so this call
    // returns at once. The QPointer skips the stop if the object is gone by then.
    QTimer::singleShot(0, this, [self = QPointer<BridgeApp>(this)]() {
        if (self && self->audio.audioMonitor) {
            self->audio.audioMonitor->stop();
        }
    });
}

}  // namespace zix
