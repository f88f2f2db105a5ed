#pragma once

#include "core/ocr_line.h"

#include <QString>

#include <vector>

namespace zix {

// The counter values of a deck's lines, in seconds and in reading order (rows from the
// top, then left to right). Lines holding anything besides counters give nothing.
std::vector<double> clockValues(const std::vector<OCRLine>& lines);

// Whether a word is one counter and nothing else ("0:03.53", "-3:16.51", "3:20").
bool isCounterWord(const QString& word);

}  // namespace zix
