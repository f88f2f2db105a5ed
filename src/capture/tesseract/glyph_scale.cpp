#include "capture/tesseract/glyph_scale.h"

#include "capture/tesseract/dark_runs.h"

#include <algorithm>
#include <vector>

namespace zix {

namespace {

constexpr int kDarkLimit = 128;
constexpr int kMinMarkPixels = 3;
constexpr int kMinMarkHeight = 2;
// Measured on drawn decks: letters (without dots and accents) about 24 px high read best.
constexpr double kTargetGlyphHeight = 24.0;
constexpr double kMaxUpscale = 4.0;
// Measured on drawn decks and on captures enlarged 1.5-2x (bold counters): unscaled, letters
// from 26 px up misread often ("00:20.0" as "oe:20.0"); shrunk to 18-22 px they read exactly.
constexpr double kLargeGlyphHeight = 25.0;
constexpr double kShrunkGlyphHeight = 22.0;
constexpr double kPunctuationRatio = 3.0;

struct Extent {
    int top = 0;
    int bottom = 0;
    int count = 0;
};

}  // namespace

std::optional<double> medianGlyphHeight(const QImage& grey) {
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8) {
        return std::nullopt;
    }
    const int height = grey.height();
    DarkRuns dark = darkRuns(grey, kDarkLimit);
    const std::vector<DarkRuns::Run>& runs = dark.runs;
    const std::vector<int>& rowStart = dark.rowStart;
    DisjointSets& sets = dark.marks;

    std::vector<int> markOfRoot(runs.size(), -1);
    std::vector<Extent> marks;
    for (int y = 0; y < height; ++y) {
        for (int index = rowStart[y]; index < rowStart[y + 1]; ++index) {
            int& mark = markOfRoot[sets.find(index)];
            if (mark < 0) {
                mark = static_cast<int>(marks.size());
                marks.push_back(Extent{y, y, 0});
            }
            marks[mark].bottom = y;
            marks[mark].count += runs[index].end - runs[index].left;
        }
    }

    std::vector<int> heights;
    for (const Extent& mark : marks) {
        const int markHeight = mark.bottom - mark.top + 1;
        // Specks and marks as tall as the image (frames, separators) are not glyphs.
        if (mark.count >= kMinMarkPixels && markHeight >= kMinMarkHeight &&
            markHeight < 0.9 * height) {
            heights.push_back(markHeight);
        }
    }
    if (heights.empty()) {
        return std::nullopt;
    }
    // Dots, commas and accents are much lower than letters: a counter such as "1:11.1"
    // holds more of them than digits, so they would make large text look small.
    std::sort(heights.begin(), heights.end());
    const int tall = heights[static_cast<size_t>(0.9 * (heights.size() - 1))];
    std::erase_if(heights, [&](int markHeight) { return markHeight * kPunctuationRatio < tall; });
    return heights[heights.size() / 2];
}

double recognitionScale(double glyphHeight) {
    if (!(glyphHeight > 0)) {
        return 1.0;
    }
    if (glyphHeight > kLargeGlyphHeight) {
        return kShrunkGlyphHeight / glyphHeight;
    }
    return std::clamp(kTargetGlyphHeight / glyphHeight, 1.0, kMaxUpscale);
}

}  // namespace zix
