/*
 * Decides which recognised lines go on to matching and clock reading, turning away low or
 * non-finite confidence and boxes with any non-finite number.
 */
#include "core/line_filter.h"

#include <cmath>

namespace zix {

bool takesPart(const OCRLine& line) {
    const Rect& box = line.box;
    return std::isfinite(line.confidence) && line.confidence >= minimumTextConfidence &&
           std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
           std::isfinite(box.height);
}

}  // namespace zix
