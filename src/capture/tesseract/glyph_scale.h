#pragma once

#include <QImage>

#include <optional>

namespace zix {

// The median height in pixels of the letters of a normalised grey image: its dark marks,
// leaving out specks, dots, commas and accents, and the bars of a waveform or level meter
// beside the text; nothing when it holds no letter.
std::optional<double> medianGlyphHeight(const QImage& grey);

// The letters' median height, and the image with the bars of a waveform or level meter
// (five or more thin strokes side by side) painted white: the engine reads such rows of
// bars as strings of letters, and its layout analysis then loses real lines beside them.
struct PreparedGlyphs {
    std::optional<double> medianHeight;
    QImage grey;
};
PreparedGlyphs withoutBars(const QImage& grey);

// How much to scale an image whose letters have this median height before recognition:
// small letters are enlarged to about 24 px (at most 4 times); letters taller than about
// 25 px are shrunk to about 22 px, since large and blurred (enlarged) letters read badly;
// letters in between stay as they are.
double recognitionScale(double glyphHeight);

}  // namespace zix
