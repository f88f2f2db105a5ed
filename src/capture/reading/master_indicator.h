#pragma once

#include "core/rect.h"

#include <QImage>

namespace zix {

// Whether the surroundings of a box (normalised to the image, lower-left origin) glow
// amber like an active sync MASTER indicator: more than 12% of the pixels of the box
// grown by 3 px on every side have the indicator colour.
bool activeMasterColor(const QImage& image, const Rect& box);

}  // namespace zix
