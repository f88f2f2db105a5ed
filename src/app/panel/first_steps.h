#pragma once

#include <QString>

namespace zix {

// The "Premiers pas" shown under the window line on a first start: three numbered steps.
QString firstStepsText();

}  // namespace zix
