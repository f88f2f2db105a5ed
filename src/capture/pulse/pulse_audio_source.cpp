/*
 * Runs at most one PulseCapture at a time for the sound check. start stops the previous capture,
 * then opens a new one on a worker thread and awaits it. A weak pointer to alive_ tells a resumed
 * coroutine whether this source was destroyed meanwhile. Comparing capture_ with the local copy
 * tells whether stop ran meanwhile. opened_ keeps weak handles, so the destructor can close every
 * capture still alive.
 */
#include "capture/pulse/pulse_audio_source.h"

#include "capture/pulse/pulse_capture.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zix {

namespace {

ErrorValue stoppedWhileOpening() {
    return {QStringLiteral("PulseAudio"), 0,
            QStringLiteral("La capture audio a été arrêtée pendant son ouverture.")};
}

}  // namespace

PulseAudioSource::PulseAudioSource() = default;

PulseAudioSource::~PulseAudioSource() {
    // Nothing may call back into the monitor once we are gone.
    opening_.waitForFinished();
    // Captures that stop already closed may still be listed; closing them again does nothing, as
    // close returns at once without a loop.
    for (const std::weak_ptr<PulseCapture>& weak : opened_) {
        if (std::shared_ptr<PulseCapture> capture = weak.lock())
            capture->close();
    }
}

QCoro::Task<Result<void>> PulseAudioSource::start(std::optional<qint64> processId, AudioDisplay,
                                                  BlockHandler onBlock, FailureHandler onFailure) {
    // PulseAudio mixes per sink, not per screen: the display plays no part here.
    const std::weak_ptr<bool> alive = alive_;
    // alive_ dies with this object, so an expired weak pointer after any await means members must
    // not be touched.
    co_await stop();
    if (alive.expired())
        co_return stoppedWhileOpening();

    auto capture = std::make_shared<PulseCapture>(std::move(onBlock), std::move(onFailure));
    capture_ = capture;
    // Forgets captures already freed, so opened_ does not grow with each restart.
    std::erase_if(opened_, [](const auto& weak) { return weak.expired(); });
    opened_.push_back(capture);
    const qint64 ownProcessId = QCoreApplication::applicationPid();
    opening_ = QtConcurrent::run(
            [capture, processId, ownProcessId] { return capture->open(processId, ownProcessId); });
    QFuture<Result<void>> opening = opening_;
    Result<void> result = co_await opening;
    if (alive.expired())
        co_return result.ok() ? Result<void>(stoppedWhileOpening()) : result;
    if (capture_ != capture)  // stop() ran meanwhile and closed it
        co_return result.ok() ? Result<void>(stoppedWhileOpening()) : result;
    if (!result.ok())
        capture_.reset();
    co_return result;
}

QCoro::Task<> PulseAudioSource::stop() {
    // capture_ is emptied before any await, so a start still awaiting its open sees capture_
    // differ from its copy and reports the stop.
    std::shared_ptr<PulseCapture> capture = std::move(capture_);
    capture_.reset();
    if (!capture)
        co_return;
    // Closing while open still runs on the worker would tear the loop down under it, so the open
    // is awaited first.
    if (opening_.isRunning()) {
        QFuture<Result<void>> opening = opening_;
        co_await opening;
    }
    capture->close();
}

std::unique_ptr<AudioMonitor> makePulseAudioMonitor() {
    return std::make_unique<AudioMonitor>(std::make_unique<PulseAudioSource>());
}

}  // namespace zix
