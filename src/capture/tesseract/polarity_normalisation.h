#pragma once

#include <QImage>

namespace zix {

// A grey image in which every text is dark on white, whatever its colours: each pixel is
// as dark as it is far from its local background, which is the image's dominant flat
// colour, or the colour of the solid box (a badge, a button, a panel) that it lies on.
QImage normalisedPolarity(const QImage& image);

}  // namespace zix
