#pragma once

#include "core/catalog_track.h"

#include <optional>
#include <vector>

namespace zix {

// What one deck region showed in one captured frame.
struct DeckObservation {
    std::optional<CatalogTrack> track;
    std::vector<double> clocks;  // seconds, in reading order; negative for remaining time
    bool master = false;
};

}  // namespace zix
