#pragma once

#include "core/rect.h"

#include <QString>

namespace zix {

// One recognised line of a deck region; `box` is normalised to that region.
struct OCRLine {
    QString text;
    float confidence = 0;
    Rect box;
    // The line may be cut short: it touches the region's edge or lies close to another line
    // of its row (a counter drawn over it, a piece of the same text). Such a line never
    // shows a title that a longer catalog title by the same artist begins or ends with.
    bool cut = false;
};

// Lines below this confidence take no part in matching or clock reading.
inline constexpr float minimumTextConfidence = 0.5f;

}  // namespace zix
