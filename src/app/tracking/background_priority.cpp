#include "app/tracking/background_priority.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zix {

void lowerThisThreadPriority() {
    thread_local bool lowered = false;
    // A thread that waits for a reading's result may run it itself (a future's wait takes
    // over a task not yet started): the main thread keeps its priority all the same.
    const QCoreApplication* application = QCoreApplication::instance();
    if (lowered || (application && QThread::currentThread() == application->thread())) {
        return;
    }
    lowered = true;
#ifdef __linux__
    // On Linux both act on one thread when given its thread id.
    const pid_t thread = gettid();
    const sched_param parameters{};
    sched_setscheduler(thread, SCHED_BATCH, &parameters);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread),
                    std::min(nice + kRecognitionNiceIncrement, 19));
    }
#endif
}

}  // namespace zix
