#pragma once

#include <limits>

namespace zix {

// How many recognition workers the tracking loop lets run: one per region that the last
// frame had to recognise, so that the counter bands of every playing deck are read side by
// side instead of two after two, and never fewer than two. A worker keeps an engine of
// about 25 MB that takes a quarter of a second to start, so the count falls only after
// `shrinkDelaySeconds` without a frame that needed it, and then to the most needed since.
class RecognitionWorkers {
public:
    static constexpr int minimum = 2;
    static constexpr double shrinkDelaySeconds = 30;

    // The count after a frame (taken at `uptime` seconds) that recognised `recognised`
    // regions.
    int afterFrame(int recognised, double uptime);
    int count() const { return count_; }
    // The most workers allowed (never below the minimum).
    void setMaximum(int maximum);

private:
    int count_ = minimum;
    int maximum_ = std::numeric_limits<int>::max();
    // When a frame last needed every worker of `count_`.
    double fullyNeededAt_ = 0;
    // The most workers a frame needed since then.
    int neededSince_ = minimum;
};

}  // namespace zix
