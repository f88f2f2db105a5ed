#pragma once

#include "capture/tesseract/disjoint_sets.h"

#include <QImage>

#include <vector>

namespace zix {

// The horizontal runs of pixels darker than a limit in a greyscale image, joined into
// 8-connected marks: runs of neighbouring rows that touch, even diagonally, share a set.
struct DarkRuns {
    struct Run {
        int left;
        int end;
    };
    std::vector<Run> runs;
    // Row y holds runs[rowStart[y]] up to runs[rowStart[y + 1]].
    std::vector<int> rowStart;
    DisjointSets marks{0};
};

// `grey` must be Format_Grayscale8.
DarkRuns darkRuns(const QImage& grey, int darkerThan);

}  // namespace zix
