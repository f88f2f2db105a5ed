#include "core/cut_lines.h"

#include "core/pixel_box.h"

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// Ink this close to the edge (pixels) may go on beyond it.
constexpr double kEdgePixels = 1.5;
// Pieces of one row closer than this (in line heights) may belong to one text.
constexpr double kNeighbourGapInLineHeights = 2.5;
bool closeNeighbours(const PixelBox& a, const PixelBox& b) {
    // Negative when they overlap across: such pieces are neighbours too.
    const double gap = std::max(b.left - a.right, a.left - b.right);
    return sameRow(a, b) && gap < kNeighbourGapInLineHeights * std::max(a.height(), b.height());
}

}  // namespace

void markCutLines(std::vector<OCRLine>& lines, double regionWidth, double regionHeight) {
    if (!(regionWidth > 0) || !(regionHeight > 0)) {
        return;
    }
    std::vector<PixelBox> boxes;
    boxes.reserve(lines.size());
    for (const OCRLine& line : lines) {
        boxes.push_back(PixelBox::fromNormalised(line.box, regionWidth, regionHeight));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PixelBox& box = boxes[i];
        // What lies to the left can only hide the left of the text, and so on.
        bool cutLeft = box.left < kEdgePixels;
        bool cutRight = regionWidth - box.right < kEdgePixels;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (j == i || !closeNeighbours(box, boxes[j])) {
                continue;
            }
            cutLeft = cutLeft || boxes[j].left <= box.left || boxes[j].right <= box.right;
            cutRight = cutRight || boxes[j].right >= box.right || boxes[j].left >= box.left;
        }
        // NaN boxes compare false everywhere: such a line is cut too, being unknowable.
        if (!std::isfinite(box.left + box.right)) {
            cutLeft = cutRight = true;
        }
        // Right-to-left text starts on the right; a line of mixed directions may lose either.
        const bool rightToLeft =
                std::any_of(lines[i].text.begin(), lines[i].text.end(), [](QChar c) {
                    return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
                });
        if (rightToLeft && (cutLeft || cutRight)) {
            cutLeft = cutRight = true;
        }
        lines[i].cutStart = lines[i].cutStart || cutLeft;
        lines[i].cutEnd = lines[i].cutEnd || cutRight;
    }
}

}  // namespace zix
