#pragma once

#include <QImage>

#include <optional>

namespace zix {

// The median height in pixels of the letters of a normalised grey image: its dark marks,
// leaving out specks, dots, commas and accents; nothing when it holds no mark.
std::optional<double> medianGlyphHeight(const QImage& grey);

// How much to enlarge an image whose letters have this median height so that they are
// about 24 px high: from 1 (never shrink; large text reads worse when scaled) to 4.
double upscaleFactor(double glyphHeight);

}  // namespace zix
