#pragma once

#include <QString>

namespace zix {

// The one normalised form of visible text: case and diacritics folded, every scalar
// outside the letter, mark and number categories turned into a space, words joined by
// single spaces.
QString musicText(const QString& text);

}  // namespace zix
