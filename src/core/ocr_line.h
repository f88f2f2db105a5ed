#pragma once

#include "core/rect.h"

#include <QString>

namespace zix {

// One recognised line of a deck region; `box` is normalised to that region.
struct OCRLine {
    QString text;
    float confidence = 0;
    Rect box;
    // The line may be cut short at its start or its end (in reading order): it touches the
    // region's edge on that side or lies close to another line of its row there (a counter
    // drawn over it, a piece of the same text). A line that may lose its end never shows a
    // title that a longer catalog title by the same artist begins with; one that may lose
    // its start, a title that a longer one ends with.
    bool cutStart = false;
    bool cutEnd = false;
};

// Lines below this confidence take no part in matching or clock reading.
inline constexpr float minimumTextConfidence = 0.5f;

}  // namespace zix
