#include "capture/tesseract/faint_text.h"

#include "capture/tesseract/dark_runs.h"

#include <algorithm>
#include <vector>

namespace zix {

namespace {

// Pixels darker than this belong to a mark.
constexpr int kInkLimit = 235;
// A mark is faint when its darkest pixel is at least this light (ordinary text is darker:
// the glyph measurement counts only pixels under 128)...
constexpr int kFaintFrom = 128;
// ...but still this dark: lighter marks are washes of a panel's colour, not text.
constexpr int kFaintUpTo = 200;
// The darkest pixel of a faint mark after darkening.
constexpr int kTargetDarkest = 40;

struct Mark {
    int darkest = 255;
    int top = 0;
    int bottom = 0;
};

}  // namespace

QImage withFaintMarksDarkened(const QImage& grey) {
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8) {
        return grey;
    }
    const int height = grey.height();
    DarkRuns dark = darkRuns(grey, kInkLimit);
    const std::vector<DarkRuns::Run>& runs = dark.runs;
    const std::vector<int>& rowStart = dark.rowStart;
    DisjointSets& sets = dark.marks;

    std::vector<int> markOfRun(runs.size(), -1);
    std::vector<int> markOfRoot(runs.size(), -1);
    std::vector<Mark> marks;
    for (int y = 0; y < height; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int index = rowStart[y]; index < rowStart[y + 1]; ++index) {
            int& mark = markOfRoot[sets.find(index)];
            if (mark < 0) {
                mark = static_cast<int>(marks.size());
                marks.push_back(Mark{255, y, y});
            }
            markOfRun[index] = mark;
            marks[mark].bottom = y;
            const uchar* first = row + runs[index].left;
            marks[mark].darkest = std::min<int>(marks[mark].darkest,
                                                *std::min_element(first, row + runs[index].end));
        }
    }

    const bool anyFaint = std::any_of(marks.begin(), marks.end(), [&](const Mark& mark) {
        return mark.darkest >= kFaintFrom && mark.darkest <= kFaintUpTo &&
               mark.bottom - mark.top + 1 < 0.9 * height;
    });
    if (!anyFaint) {
        return grey;
    }
    QImage darkened = grey.copy();
    for (int y = 0; y < height; ++y) {
        uchar* row = darkened.scanLine(y);
        for (int index = rowStart[y]; index < rowStart[y + 1]; ++index) {
            const Mark& mark = marks[markOfRun[index]];
            // Frames and separators as tall as the page are no text.
            if (mark.darkest < kFaintFrom || mark.darkest > kFaintUpTo ||
                mark.bottom - mark.top + 1 >= 0.9 * height) {
                continue;
            }
            const double gain = (255.0 - kTargetDarkest) / (255.0 - mark.darkest);
            for (int x = runs[index].left; x < runs[index].end; ++x) {
                const double ink = (255.0 - row[x]) * gain;
                row[x] = static_cast<uchar>(255 - std::min(255, static_cast<int>(ink + 0.5)));
            }
        }
    }
    return darkened;
}

}  // namespace zix
