/*
 * Scans a greyscale image row by row into runs of pixels below a threshold, noting where each
 * row's runs begin. It then uses union-find to join runs of adjacent rows that overlap or touch
 * diagonally.
 */
#include "capture/tesseract/dark_runs.h"

namespace zix {

DarkRuns darkRuns(const QImage& grey, int darkerThan) {
    DarkRuns found;
    // QImage's accessors are out-of-line calls: read the size once, not per pixel.
    const int width = grey.width();
    const int height = grey.height();
    std::vector<DarkRuns::Run>& runs = found.runs;
    std::vector<int>& rowStart = found.rowStart;
    rowStart.reserve(static_cast<size_t>(height) + 1);
    for (int y = 0; y < height; ++y) {
        rowStart.push_back(static_cast<int>(runs.size()));
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < width;) {
            if (row[x] >= darkerThan) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < width && row[x] < darkerThan) {
                ++x;
            }
            runs.push_back(DarkRuns::Run{left, x});
        }
    }
    // This extra entry closes the last row, so rowStart[y + 1] is valid for every row.
    rowStart.push_back(static_cast<int>(runs.size()));

    found.marks = DisjointSets(static_cast<int>(runs.size()));
    for (int y = 1; y < height; ++y) {
        int upper = rowStart[y - 1];
        int lower = rowStart[y];
        while (upper < rowStart[y] && lower < rowStart[y + 1]) {
            // Runs are half-open, so accepting left == end counts diagonal contact. Both rows are
            // walked like a merge, since the run that ends first cannot meet any later run of the
            // other row.
            if (runs[upper].left <= runs[lower].end && runs[lower].left <= runs[upper].end) {
                found.marks.unite(upper, lower);
            }
            if (runs[upper].end < runs[lower].end) {
                ++upper;
            } else {
                ++lower;
            }
        }
    }
    return found;
}

}  // namespace zix
