#pragma once

#include "core/rect.h"

#include <QString>

namespace zix {

// One recognised line of a deck region; `box` is normalised to that region.
struct OCRLine {
    QString text;
    float confidence = 0;
    Rect box;
};

// Lines below this confidence take no part in matching or clock reading.
inline constexpr float minimumTextConfidence = 0.5f;

}  // namespace zix
