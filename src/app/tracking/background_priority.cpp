#include "app/tracking/background_priority.h"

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
    if (lowered) {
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
