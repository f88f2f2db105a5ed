#pragma once

#include <QString>

namespace zix {

// Appends the full case folding of a scalar when it folds to more than one scalar (ß to ss,
// ﬁ to fi, İ to i and a combining dot) and answers whether it did.
bool appendFullCaseFolding(char32_t scalar, QString& out);

}  // namespace zix
