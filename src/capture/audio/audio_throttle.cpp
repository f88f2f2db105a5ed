#include "capture/audio/audio_throttle.h"

namespace zix {

bool AudioThrottle::admit(std::chrono::system_clock::time_point now,
                          std::chrono::system_clock::time_point observedAt) {
    // The distant past would overflow the subtraction.
    if (lastReport != std::chrono::system_clock::time_point::min() && now - lastReport < interval)
        return false;
    lastReport = observedAt;
    return true;
}

}  // namespace zix
