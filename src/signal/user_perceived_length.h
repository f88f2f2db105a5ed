#pragma once

#include <QString>

namespace zix {

// Number of characters as the user sees them (extended grapheme clusters), so "é" written
// with a combining accent or a flag emoji counts as one.
int userPerceivedLength(const QString& text);

}  // namespace zix
