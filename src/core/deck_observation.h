#pragma once

#include "core/catalog_track.h"

#include <QString>

#include <optional>
#include <vector>

namespace zix {

// What one deck region showed in one captured frame.
struct DeckObservation {
    std::optional<CatalogTrack> track;
    std::vector<double> clocks;  // seconds, in reading order; negative for remaining time
    bool master = false;
    // Without a catalog track: the lines read besides counters, joined by " / ", so that
    // the journal can say what matched nothing.
    QString unmatchedText{};
};

}  // namespace zix
