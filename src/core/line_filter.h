#pragma once

#include "core/ocr_line.h"

namespace zix {

// Whether a recognised line takes part in matching and clock reading: a finite confidence at
// or above the floor and a box made of finite numbers. Non-finite values come only from a
// broken reading, and letting them through would break the reading-order sort.
bool takesPart(const OCRLine& line);

}  // namespace zix
