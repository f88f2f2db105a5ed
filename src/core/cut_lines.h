#pragma once

#include "core/ocr_line.h"

#include <vector>

namespace zix {

// Sets `cutStart` and `cutEnd` on the lines that may be cut short on that side: those
// touching the left or right edge of their region, and those lying on one row with another
// line at a gap under 2.5 line heights (a counter drawn over the end of a title, or two
// pieces of one text the reading split apart) on the side of that line. Left is the start
// of left-to-right text; a line holding right-to-left text counts as cut at both ends when
// either side is. `regionWidth` and `regionHeight` are the region's size in pixels.
void markCutLines(std::vector<OCRLine>& lines, double regionWidth, double regionHeight);

}  // namespace zix
