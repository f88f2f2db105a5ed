/*
 * Sets the recognition worker count: it rises at once to a frame's clamped need, and falls only
 * after the delay without a full-need frame.
 */
#include "app/tracking/recognition_workers.h"

#include <algorithm>

namespace zix {

int RecognitionWorkers::afterFrame(int recognised, double uptime) {
    const int wanted = std::clamp(recognised, minimum, maximum_);
    if (wanted >= count_) {
        count_ = wanted;
        fullyNeededAt_ = uptime;
        neededSince_ = minimum;
        return count_;
    }
    neededSince_ = std::max(neededSince_, wanted);
    // E.g. count 4, later frames needing 3 then 2: thirty seconds after 4 was last needed, the
    // count drops to 3.
    if (uptime - fullyNeededAt_ >= shrinkDelaySeconds) {
        count_ = neededSince_;
        fullyNeededAt_ = uptime;
        neededSince_ = minimum;
    }
    return count_;
}

void RecognitionWorkers::setMaximum(int maximum) {
    maximum_ = std::max(maximum, minimum);
    count_ = std::min(count_, maximum_);
}

}  // namespace zix
