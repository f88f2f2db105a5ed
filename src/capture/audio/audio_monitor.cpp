/*
 * Moves audio blocks from the source's thread to a dedicated queue thread for measurement, then
 * posts throttled levels, and one failure per capture, to the monitor's own thread. A session
 * counter, advanced by start, stop and the destructor, tags every handler. Anything carrying an
 * older session is discarded, so blocks or failures from an ended capture never reach the
 * callbacks. The throttle is reset whenever the queue sees a new session.
 */
#include "capture/audio/audio_monitor.h"

#include "capture/audio/audio_measure.h"

#include <QMetaObject>
#include <QPointer>

namespace zix {

namespace {

ErrorValue cancelledStartError() {
    return {QStringLiteral("AudioMonitor"), 1,
            QStringLiteral("La capture audio a été arrêtée pendant son ouverture.")};
}

}  // namespace

AudioMonitor::AudioMonitor(std::unique_ptr<AudioSource> source, Clock clock, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }),
      queueContext_(new QObject) {
    queue_.setObjectName(QStringLiteral("raverer.zix.sidekare.audio"));
    // queueContext_ is created without a parent so it can move to the queue thread; the destructor
    // deletes it only after that thread has stopped.
    queueContext_->moveToThread(&queue_);
    queue_.start(QThread::HighPriority);
}

AudioMonitor::~AudioMonitor() {
    // Advancing the session first makes receive drop any block still waiting in the queue.
    ++session_;
    // The source stops synchronously, so nothing reaches the queue after this.
    source_.reset();
    queue_.quit();
    queue_.wait();
    delete queueContext_;
}

QCoro::Task<Result<void>> AudioMonitor::start(std::optional<qint64> processId,
                                              AudioDisplay display) {
    QPointer<AudioMonitor> self(this);
    // Ends the previous capture first, so its handlers, tagged with an older session, are ignored
    // from then on.
    co_await stop();
    if (!self)
        co_return cancelledStartError();
    // The new session is taken after stop, so stop's own increment cannot invalidate it.
    const quint64 session = ++session_;
    Result<void> result = co_await source_->start(processId, std::move(display),
                                                  blockHandler(session), failureHandler(session));
    if (!self)
        co_return cancelledStartError();
    if (session != session_) {
        // stop() ran while the source was opening; it has ended that capture already.
        co_return result.ok() ? Result<void>(cancelledStartError()) : result;
    }
    capturing_ = result.ok();
    co_return result;
}

QCoro::Task<> AudioMonitor::stop() {
    ++session_;
    capturing_ = false;
    co_await source_->stop();
}

AudioSource::BlockHandler AudioMonitor::blockHandler(quint64 session) {
    return [this, session](AudioBlock block) {
        // Each block is moved into the posted call and measured on queue_ in arrival order, since
        // queued calls from one thread to one receiver keep their order.
        QMetaObject::invokeMethod(
                queueContext_,
                [this, session, block = std::move(block)] { receive(session, block); },
                Qt::QueuedConnection);
    };
}

AudioSource::FailureHandler AudioMonitor::failureHandler(quint64 session) {
    // Through the queue, so the failure comes after the levels of the blocks before it.
    return [this, session](ErrorValue error) {
        QMetaObject::invokeMethod(
                queueContext_,
                [this, session, description = error.description] {
                    // The second hop lands on the monitor's own thread, where failedSession_ and
                    // onFailure are used.
                    QMetaObject::invokeMethod(
                            this,
                            [this, session, description] { reportFailure(session, description); },
                            Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
    };
}

void AudioMonitor::receive(quint64 session, const AudioBlock& block) {
    if (session != session_)
        return;
    // A new session starts with a fresh throttle, so its first level is reported at once.
    if (session != throttleSession_) {
        throttle_ = AudioThrottle{};
        throttleSession_ = session;
    }
    const auto now = clock_();
    const std::optional<AudioLevel> level = measureAudio(block, now);
    // now gates the interval while observedAt is what gets stored; here both are the same clock
    // reading.
    if (!level || !throttle_.admit(now, level->observedAt))
        return;
    QMetaObject::invokeMethod(
            this,
            [this, level = *level] {
                // Posted with the monitor as context, so Qt drops the call if the monitor is
                // destroyed before it runs.
                if (onLevel)
                    onLevel(level);
            },
            Qt::QueuedConnection);
}

void AudioMonitor::reportFailure(quint64 session, const QString& description) {
    // Only the first failure of the current session is reported; for example, two failures from
    // session 3 call onFailure once.
    if (session != session_ || session == failedSession_)
        return;
    failedSession_ = session;
    if (onFailure)
        onFailure(description);
}

}  // namespace zix
