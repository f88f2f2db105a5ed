#pragma once

#include <QString>

#include <optional>

namespace zix {

// The folder of the dictionary-free French and English models: beside the program, in
// the share folder of an installed program, or in the build tree it was built in.
std::optional<QString> recognitionModelDirectory();

// Whether a folder holds both models.
bool holdsRecognitionModels(const QString& directory);

}  // namespace zix
