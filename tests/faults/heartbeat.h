#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace zix {

// A timer on the main thread ticking every 20 ms: the longest gap between two ticks is the
// longest time the main thread was held away from its event loop while the test ran.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setInterval(20);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        restart();
    }

    // Forgets the gaps so far, e.g. those of the test's own set-up.
    void restart() {
        clock_.start();
        lastTick_ = 0;
        longestGap_ = 0;
        timer_.start();
    }

    // Up to now, so a main thread still held counts too.
    qint64 longestGapMs() const { return std::max(longestGap_, clock_.elapsed() - lastTick_); }

private:
    void tick() {
        const qint64 now = clock_.elapsed();
        longestGap_ = std::max(longestGap_, now - lastTick_);
        lastTick_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTick_ = 0;
    qint64 longestGap_ = 0;
};

// The longest the main thread may be held by a fault before the panel counts as hung.
inline constexpr qint64 kLongestHoldMs = 2000;

}  // namespace zix
