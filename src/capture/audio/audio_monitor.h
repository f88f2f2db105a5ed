#pragma once

#include "capture/audio/audio_display.h"
#include "capture/audio/audio_level.h"
#include "capture/audio/audio_source.h"
#include "capture/audio/audio_throttle.h"
#include "service/error_value.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zix {

// Listens to an AudioSource, measures every block on its own serial thread and hands at
// most four levels a second, and the capture's failure once, to the main thread.
class AudioMonitor : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` gives "now" on the monitor's thread (the wall clock when empty).
    explicit AudioMonitor(std::unique_ptr<AudioSource> source, Clock clock = {},
                          QObject* parent = nullptr);
    ~AudioMonitor() override;

    // Both run on the main thread, and never once the monitor is gone.
    std::function<void(const AudioLevel&)> onLevel;
    std::function<void(const QString&)> onFailure;  // the failure's description

    // Stops any running capture, then captures the application with this process id, or the
    // system output without one. Fails with the source's error.
    QCoro::Task<Result<void>> start(std::optional<qint64> processId, AudioDisplay display);
    // Stops the running capture; never fails.
    QCoro::Task<> stop();

    bool capturing() const { return capturing_; }

private:
    AudioSource::BlockHandler blockHandler(quint64 session);
    AudioSource::FailureHandler failureHandler(quint64 session);
    void receive(quint64 session, const AudioBlock& block);
    void reportFailure(quint64 session, const QString& description);

    std::unique_ptr<AudioSource> source_;
    Clock clock_;
    QThread queue_;
    QObject* queueContext_;        // lives on queue_
    AudioThrottle throttle_;       // queue_ only
    quint64 throttleSession_ = 0;  // queue_ only
    std::atomic<quint64> session_{0};
    quint64 failedSession_ = 0;  // main thread
    bool capturing_ = false;     // main thread
};

}  // namespace zix
