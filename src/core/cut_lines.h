#pragma once

#include "core/ocr_line.h"

#include <vector>

namespace zix {

// Sets `cut` on the lines that may be cut short: those touching the left or right edge of
// their region, and those lying on one row with another line at a gap under 2.5 line
// heights (a counter drawn over the end of a title, or two pieces of one text the reading
// split apart). `regionWidth` and `regionHeight` are the region's size in pixels.
void markCutLines(std::vector<OCRLine>& lines, double regionWidth, double regionHeight);

}  // namespace zix
