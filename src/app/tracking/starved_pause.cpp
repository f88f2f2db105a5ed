#include "app/tracking/starved_pause.h"

namespace zix {

namespace {

// Past this gap between two frames the engine starts a deck's counters over.
constexpr double forgottenAfterSeconds = 4;
// Frames the engine needs to confirm play again: the one after the gap and two more.
constexpr int framesToConfirm = 3;

}  // namespace

bool StarvedPauseHold::holdsBack(const DetectionResult& result, double uptime,
                                 std::optional<int> playingOnPage) {
    if (lastFrameAt_ && uptime - *lastFrameAt_ > forgottenAfterSeconds && playingOnPage) {
        framesLeft_ = framesToConfirm;
    }
    lastFrameAt_ = uptime;
    const bool held = framesLeft_ > 0 && result.status == QLatin1String("paused") &&
                      result.deck == playingOnPage;
    if (framesLeft_ > 0) {
        --framesLeft_;
    }
    return held;
}

}  // namespace zix
