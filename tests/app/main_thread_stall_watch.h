#pragma once

#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>

namespace zix {

// The longest stretch of CPU time the main thread spends between two turns of its event loop
// while it is watched: what the panel itself keeps the DJ waiting, however loaded the machine.
class MainThreadStallWatch {
public:
    MainThreadStallWatch() {
        last_ = threadTime();
        ticker_.setInterval(0);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const std::chrono::nanoseconds now = threadTime();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        ticker_.start();
    }
    std::chrono::milliseconds longest() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max(longest_, threadTime() - last_));
    }

private:
    static std::chrono::nanoseconds threadTime() {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
    }

    QTimer ticker_;
    std::chrono::nanoseconds last_{};
    std::chrono::nanoseconds longest_{};
};

}  // namespace zix
