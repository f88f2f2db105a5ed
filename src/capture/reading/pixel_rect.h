#pragma once

#include "core/pixel_box.h"

#include <QRect>
#include <QSize>

#include <optional>

namespace zix {

// The smallest whole-pixel rectangle (top-left origin) that holds the part of the given
// rectangle lying inside an image of this size; nothing when that part is empty.
std::optional<QRect> coveredPixels(double x, double y, double width, double height,
                                   QSize imageSize);
std::optional<QRect> coveredPixels(const PixelBox& box, QSize imageSize);
// The pixels a rectangle normalised to the image covers.
std::optional<QRect> coveredPixels(const Rect& normalised, QSize imageSize);

}  // namespace zix
