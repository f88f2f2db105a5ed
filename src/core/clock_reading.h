#pragma once

#include "core/ocr_line.h"

#include <vector>

namespace zix {

// The counter values of a deck's lines, in seconds and in reading order (rows from the
// top, then left to right). Lines holding anything besides counters give nothing.
std::vector<double> clockValues(const std::vector<OCRLine>& lines);

}  // namespace zix
