#pragma once

#include "frame_set.h"

#include <QString>

#include <set>
#include <vector>

namespace zix::replay {

// What one automatic profile run cost on a recorded frame, and what it installed.
struct ProfileCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // the whole process: the recognition threads included
    std::set<int> ready;
    QString regions;  // the installed regions, as regionText() writes them
};

// One follow run's last frame (its tracks loaded, the followed deck playing), profiled
// `repeat` times each way, the two ways taking turns: the whole window read once for every
// candidate, and every candidate read region by region. Forced runs start from nothing, as
// at set-up; unforced ones find what the last run left, as the tick's do.
struct ProfileComparison {
    QString configuration;
    int follow = 1;
    bool followsPlaying = false;  // the playing deck followed, not the run's deck
    bool forced = true;
    std::vector<ProfileCost> windowOnce;
    std::vector<ProfileCost> perCandidate;
    QString error;
};
ProfileComparison compareProfileCost(const FrameSet& set, const FollowRun& run, int repeat,
                                     bool forced, bool followsPlaying = false);

// One line per comparison: medians each way, their ratio and what each way installed.
QString profileCostLine(const ProfileComparison& comparison);

}  // namespace zix::replay
