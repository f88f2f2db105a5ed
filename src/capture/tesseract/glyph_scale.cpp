#include "capture/tesseract/glyph_scale.h"

#include "capture/tesseract/disjoint_sets.h"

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
constexpr double kPunctuationRatio = 3.0;

struct Extent {
    int top = 0;
    int bottom = 0;
    int count = 0;
};

}  // namespace

std::optional<double> medianGlyphHeight(const QImage& grey) {
    const int width = grey.width();
    const int height = grey.height();
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8) {
        return std::nullopt;
    }
    auto dark = [&](int x, int y) { return grey.constScanLine(y)[x] < kDarkLimit; };

    DisjointSets sets(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) {
                continue;
            }
            const int index = y * width + x;
            if (x > 0 && dark(x - 1, y)) {
                sets.unite(index, index - 1);
            }
            if (y > 0) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (x + dx >= 0 && x + dx < width && dark(x + dx, y - 1)) {
                        sets.unite(index, index - width + dx);
                    }
                }
            }
        }
    }

    std::vector<int> markOfRoot(static_cast<size_t>(width) * height, -1);
    std::vector<Extent> marks;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) {
                continue;
            }
            int& mark = markOfRoot[sets.find(y * width + x)];
            if (mark < 0) {
                mark = static_cast<int>(marks.size());
                marks.push_back(Extent{y, y, 0});
            }
            marks[mark].bottom = y;
            ++marks[mark].count;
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

double upscaleFactor(double glyphHeight) {
    if (!(glyphHeight > 0)) {
        return 1.0;
    }
    return std::clamp(kTargetGlyphHeight / glyphHeight, 1.0, kMaxUpscale);
}

}  // namespace zix
