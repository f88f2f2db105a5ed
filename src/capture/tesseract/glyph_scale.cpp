#include "capture/tesseract/glyph_scale.h"

#include "capture/tesseract/dark_runs.h"

#include <algorithm>
#include <map>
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
// A mark at least this many times as tall as it is wide is a stroke: "l", "I", "i", "t",
// "1", or one bar of a waveform or level meter.
constexpr int kStrokeRatio = 3;
// Strokes side by side, each the nearest mark on the other's row, make a row of bars when
// there are at least this many of them and fewer than half of them end on one line: the
// stems of small or faint letters (an "n" can break into two) stand on their baseline,
// the bars of a waveform are centred and end at every height.
constexpr int kBarsInARow = 5;

struct Mark {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int count = 0;

    int height() const { return bottom - top + 1; }
    bool stroke() const { return height() >= kStrokeRatio * (right - left); }
};

// Marks by left edge; for each stroke, the nearest mark to its right on the same row
// (overlapping it vertically, no further away than its height). Strokes linked this way
// make rows; a row of bars is one of kBarsInARow strokes or more, most of them ending on
// different lines.
std::vector<bool> barsOf(const std::vector<Mark>& marks, const std::vector<bool>& counted) {
    std::vector<int> order;
    for (int index = 0; index < static_cast<int>(marks.size()); ++index) {
        if (counted[static_cast<size_t>(index)]) {
            order.push_back(index);
        }
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return marks[a].left < marks[b].left; });
    DisjointSets rows(static_cast<int>(marks.size()));
    for (size_t position = 0; position < order.size(); ++position) {
        const Mark& stroke = marks[order[position]];
        if (!stroke.stroke()) {
            continue;
        }
        for (size_t next = position + 1; next < order.size(); ++next) {
            const Mark& neighbour = marks[order[next]];
            if (neighbour.left > stroke.right + stroke.height()) {
                break;
            }
            if (neighbour.left < stroke.right || neighbour.bottom < stroke.top ||
                neighbour.top > stroke.bottom) {
                continue;  // above, below, or overlapping it sideways
            }
            if (neighbour.stroke()) {
                rows.unite(order[position], order[next]);
            }
            break;
        }
    }
    std::map<int, std::vector<int>> bottomsOfRow;
    for (int index : order) {
        if (marks[index].stroke()) {
            bottomsOfRow[rows.find(index)].push_back(marks[index].bottom);
        }
    }
    std::vector<bool> barRow(marks.size(), false);
    for (auto& [row, bottoms] : bottomsOfRow) {
        if (static_cast<int>(bottoms.size()) < kBarsInARow) {
            continue;
        }
        // The most strokes that end within a pixel of one line.
        std::sort(bottoms.begin(), bottoms.end());
        size_t onOneLine = 0;
        for (size_t first = 0, last = 0; last < bottoms.size(); ++last) {
            while (bottoms[last] - bottoms[first] > 2) {
                ++first;
            }
            onOneLine = std::max(onOneLine, last - first + 1);
        }
        barRow[static_cast<size_t>(row)] = 2 * onOneLine < bottoms.size();
    }
    std::vector<bool> bars(marks.size(), false);
    for (int index : order) {
        bars[static_cast<size_t>(index)] =
                marks[index].stroke() && barRow[static_cast<size_t>(rows.find(index))];
    }
    return bars;
}

PreparedGlyphs prepare(const QImage& grey, bool clearBars) {
    PreparedGlyphs prepared;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8) {
        return prepared;
    }
    prepared.grey = grey;
    const int height = grey.height();
    DarkRuns dark = darkRuns(grey, kDarkLimit);
    const std::vector<DarkRuns::Run>& runs = dark.runs;
    const std::vector<int>& rowStart = dark.rowStart;
    DisjointSets& sets = dark.marks;

    std::vector<int> markOfRoot(runs.size(), -1);
    std::vector<int> markOfRun(runs.size(), -1);
    std::vector<Mark> marks;
    for (int y = 0; y < height; ++y) {
        for (int index = rowStart[y]; index < rowStart[y + 1]; ++index) {
            int& mark = markOfRoot[sets.find(index)];
            if (mark < 0) {
                mark = static_cast<int>(marks.size());
                marks.push_back(Mark{y, y, runs[index].left, runs[index].end, 0});
            }
            Mark& extent = marks[mark];
            extent.bottom = y;
            extent.left = std::min(extent.left, runs[index].left);
            extent.right = std::max(extent.right, runs[index].end);
            extent.count += runs[index].end - runs[index].left;
            markOfRun[index] = mark;
        }
    }

    // Specks and marks as tall as the image (frames, separators) are not glyphs; nor are
    // the bars of a waveform or meter.
    std::vector<bool> counted(marks.size());
    for (size_t index = 0; index < marks.size(); ++index) {
        const Mark& mark = marks[index];
        counted[index] = mark.count >= kMinMarkPixels && mark.height() >= kMinMarkHeight &&
                         mark.height() < 0.9 * height;
    }
    const std::vector<bool> bars = barsOf(marks, counted);
    std::vector<int> heights;
    for (size_t index = 0; index < marks.size(); ++index) {
        if (counted[index] && !bars[index]) {
            heights.push_back(marks[index].height());
        }
    }
    if (heights.empty()) {
        return prepared;
    }
    // Dots, commas and accents are much lower than letters: a counter such as "1:11.1"
    // holds more of them than digits, so they would make large text look small.
    std::sort(heights.begin(), heights.end());
    const int tall = heights[static_cast<size_t>(0.9 * (heights.size() - 1))];
    std::erase_if(heights, [&](int markHeight) { return markHeight * kPunctuationRatio < tall; });
    prepared.medianHeight = heights[heights.size() / 2];

    if (!clearBars) {
        return prepared;
    }
    for (int y = 0; y < height; ++y) {
        uchar* row = nullptr;
        for (int index = rowStart[y]; index < rowStart[y + 1]; ++index) {
            if (!bars[static_cast<size_t>(markOfRun[index])]) {
                continue;
            }
            if (!row) {
                row = prepared.grey.scanLine(y);  // detaches once
            }
            std::fill(row + runs[index].left, row + runs[index].end, uchar(255));
        }
    }
    return prepared;
}

}  // namespace

std::optional<double> medianGlyphHeight(const QImage& grey) {
    return prepare(grey, false).medianHeight;
}

PreparedGlyphs withoutBars(const QImage& grey) {
    return prepare(grey, true);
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
