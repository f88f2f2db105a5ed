#pragma once

#include "core/detection.h"

#include <optional>

namespace zix {

// A deck the page last heard playing can read "paused" only because the panel itself let
// too long pass between two frames (a profile run, a slow reading, a loaded machine): the
// engine forgets a deck's counters after 4 s without a frame and needs three frames in a
// row to confirm play again. Such a pause is held back for those frames; a real pause is
// published once they have passed.
class StarvedPauseHold {
public:
    // Counts one frame taken at `uptime` (seconds, monotonic) that gave `result`; whether
    // the result must be held back, `playingOnPage` being the deck the page last heard
    // playing.
    bool holdsBack(const DetectionResult& result, double uptime, std::optional<int> playingOnPage);

private:
    std::optional<double> lastFrameAt_;
    int framesLeft_ = 0;
};

}  // namespace zix
