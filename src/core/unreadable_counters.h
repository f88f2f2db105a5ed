#pragma once

#include "core/deck_observation.h"
#include "core/detection.h"

#include <map>
#include <vector>

namespace zix {

// A deck that shows its track but whose counters cannot be read never confirms playback;
// after a few frames in a row the DJ is told why instead of seeing a plain pause.
class UnreadableCounters {
public:
    // Frames in a row with a track and no counter before the deck is named.
    static constexpr int framesBeforeNamed = 3;

    // Counts one frame, deck 1 first.
    void observe(const std::vector<DeckObservation>& observations);
    bool unreadable(int deck) const;
    void clear() { framesInRow_.clear(); }

    // The result with its note naming the unreadable counters, when its paused deck has them.
    DetectionResult explained(DetectionResult result) const;

private:
    std::map<int, int> framesInRow_;
};

}  // namespace zix
