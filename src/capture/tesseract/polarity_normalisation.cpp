#include "capture/tesseract/polarity_normalisation.h"

#include "capture/tesseract/disjoint_sets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zix {

namespace {

// Neighbours closer than this (largest channel difference) belong to one flat region;
// anti-aliased glyph edges jump much further, so text never joins its background.
constexpr int kFlatTolerance = 8;
// A region is a solid box only when it is big enough to hold a line of text.
constexpr int kMinBoxPixels = 300;
constexpr int kMinBoxSide = 12;
constexpr double kMinBoxFill = 0.4;
// Share of a box's bounds that may belong to bigger regions (its rounded corners).
constexpr double kMaxForeignShare = 0.05;
// A box's edges are straight along at least this share of each side; the ring of a large
// bold letter ("O", "0") is filled and encloses its counter, but its sides are curves.
constexpr double kMinStraightSide = 0.5;
// Pixels this close to a box's border may blend the box with its surroundings.
constexpr int kEdgeBand = 2;

// Called for every pixel several times per region: kept inline and branch-light.
[[gnu::always_inline]] inline int colourDistance(QRgb a, QRgb b) {
    const int red = std::abs(qRed(a) - qRed(b));
    const int green = std::abs(qGreen(a) - qGreen(b));
    const int blue = std::abs(qBlue(a) - qBlue(b));
    return std::max(red, std::max(green, blue));
}

// Pixels of one row, left to right, each close to the one before: [left, end).
struct Run {
    int left = 0;
    int end = 0;
    int red = 0;  // channel sums
    int green = 0;
    int blue = 0;
    int region = -1;
};

struct Region {
    int count = 0;
    int left = 0;
    int top = 0;
    int right = 0;  // inclusive
    int bottom = 0;
    long long red = 0;
    long long green = 0;
    long long blue = 0;

    int boundsArea() const { return (right - left + 1) * (bottom - top + 1); }
    QRgb meanColour() const {
        return qRgb(static_cast<int>(red / count), static_cast<int>(green / count),
                    static_cast<int>(blue / count));
    }
};

// The image cut into flat regions, kept as runs: row y holds runs[rowStart[y]] up to
// runs[rowStart[y + 1]].
struct FlatRegions {
    std::vector<Run> runs;
    std::vector<int> rowStart;
    std::vector<Region> regions;
};

const QRgb* rowOf(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

void cutRuns(const QImage& rgb, FlatRegions& flat) {
    const int width = rgb.width();
    flat.rowStart.reserve(static_cast<size_t>(rgb.height()) + 1);
    for (int y = 0; y < rgb.height(); ++y) {
        flat.rowStart.push_back(static_cast<int>(flat.runs.size()));
        const QRgb* row = rowOf(rgb, y);
        Run run;
        for (int x = 0; x < width; ++x) {
            if (x > 0 && colourDistance(row[x], row[x - 1]) > kFlatTolerance) {
                run.end = x;
                flat.runs.push_back(run);
                run = Run{x};
            }
            run.red += qRed(row[x]);
            run.green += qGreen(row[x]);
            run.blue += qBlue(row[x]);
        }
        run.end = width;
        flat.runs.push_back(run);
    }
    flat.rowStart.push_back(static_cast<int>(flat.runs.size()));
}

// Runs of neighbouring rows join where a pixel and the one above it are close.
void joinRows(const QImage& rgb, FlatRegions& flat, DisjointSets& sets) {
    for (int y = 1; y < rgb.height(); ++y) {
        const QRgb* above = rowOf(rgb, y - 1);
        const QRgb* row = rowOf(rgb, y);
        int upper = flat.rowStart[y - 1];
        int lower = flat.rowStart[y];
        while (upper < flat.rowStart[y] && lower < flat.rowStart[y + 1]) {
            const Run& a = flat.runs[upper];
            const Run& b = flat.runs[lower];
            const int from = std::max(a.left, b.left);
            const int to = std::min(a.end, b.end);
            if (from < to && sets.find(upper) != sets.find(lower)) {
                for (int x = from; x < to; ++x) {
                    if (colourDistance(above[x], row[x]) <= kFlatTolerance) {
                        sets.unite(upper, lower);
                        break;
                    }
                }
            }
            if (a.end < b.end) {
                ++upper;
            } else {
                ++lower;
            }
        }
    }
}

FlatRegions flatRegions(const QImage& rgb) {
    FlatRegions flat;
    cutRuns(rgb, flat);
    DisjointSets sets(static_cast<int>(flat.runs.size()));
    joinRows(rgb, flat, sets);

    std::vector<int> regionOfRoot(flat.runs.size(), -1);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int index = flat.rowStart[y]; index < flat.rowStart[y + 1]; ++index) {
            Run& run = flat.runs[index];
            int& region = regionOfRoot[sets.find(index)];
            if (region < 0) {
                region = static_cast<int>(flat.regions.size());
                flat.regions.push_back(Region{0, run.left, y, run.end - 1, y, 0, 0, 0});
            }
            run.region = region;
            Region& r = flat.regions[region];
            r.count += run.end - run.left;
            r.left = std::min(r.left, run.left);
            r.right = std::max(r.right, run.end - 1);
            r.bottom = y;  // rows come in order, so the first is the top
            r.red += run.red;
            r.green += run.green;
            r.blue += run.blue;
        }
    }
    return flat;
}

// Whether the region reaches its bounds along most of each of their four sides, and holds
// something (a run of another region between two of its own in some row): a filled stroke
// of large bold text (a minus sign, a dot, the stem of an "l") holds nothing.
bool isFrameOfSomething(const FlatRegions& flat, int regionIndex) {
    const Region& region = flat.regions[regionIndex];
    const int width = region.right - region.left + 1;
    const int height = region.bottom - region.top + 1;
    const auto rowCover = [&](int y) {
        int covered = 0;
        for (int index = flat.rowStart[y]; index < flat.rowStart[y + 1]; ++index) {
            if (flat.runs[index].region == regionIndex) {
                covered += flat.runs[index].end - flat.runs[index].left;
            }
        }
        return covered;
    };
    int leftCover = 0;
    int rightCover = 0;
    bool holds = false;
    for (int y = region.top; y <= region.bottom; ++y) {
        int runsOfRegion = 0;
        for (int index = flat.rowStart[y]; index < flat.rowStart[y + 1]; ++index) {
            const Run& run = flat.runs[index];
            if (run.region == regionIndex) {
                ++runsOfRegion;
                leftCover += run.left == region.left ? 1 : 0;
                rightCover += run.end - 1 == region.right ? 1 : 0;
            }
        }
        holds = holds || runsOfRegion > 1;
    }
    return holds && rowCover(region.top) >= kMinStraightSide * width &&
           rowCover(region.bottom) >= kMinStraightSide * width &&
           leftCover >= kMinStraightSide * height && rightCover >= kMinStraightSide * height;
}

// A solid box: a large, mostly filled region with straight sides around something, whose
// bounds no bigger region enters, so that whatever lies inside those bounds is drawn on it.
bool isSolidBox(const FlatRegions& flat, int regionIndex) {
    const Region& region = flat.regions[regionIndex];
    if (region.count < kMinBoxPixels || region.right - region.left + 1 < kMinBoxSide ||
        region.bottom - region.top + 1 < kMinBoxSide ||
        region.count < kMinBoxFill * region.boundsArea() ||
        !isFrameOfSomething(flat, regionIndex)) {
        return false;
    }
    int foreign = 0;
    const int allowed = static_cast<int>(kMaxForeignShare * region.boundsArea());
    for (int y = region.top; y <= region.bottom; ++y) {
        for (int index = flat.rowStart[y]; index < flat.rowStart[y + 1]; ++index) {
            const Run& run = flat.runs[index];
            const int overlap =
                    std::min(run.end, region.right + 1) - std::max(run.left, region.left);
            if (overlap > 0 && flat.regions[run.region].count > region.count) {
                foreign += overlap;
                if (foreign > allowed) {
                    return false;
                }
            }
        }
    }
    return true;
}

// What lies behind a pixel: a colour, or near the border of a box, any blend of the box's
// colour and the colour around it (anti-aliased and rounded edges are no text).
struct Backdrop {
    QRgb colour;
    QRgb blendsWith;
};

// How far a pixel is from its backdrop: from the nearest blend of the two colours.
int distanceFromBackdrop(QRgb pixel, const Backdrop& backdrop) {
    if (backdrop.colour == backdrop.blendsWith) {
        return colourDistance(pixel, backdrop.colour);
    }
    const double from[3] = {double(qRed(backdrop.colour)), double(qGreen(backdrop.colour)),
                            double(qBlue(backdrop.colour))};
    const double to[3] = {double(qRed(backdrop.blendsWith)), double(qGreen(backdrop.blendsWith)),
                          double(qBlue(backdrop.blendsWith))};
    const double value[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
    double along = 0;
    double length = 0;
    for (int c = 0; c < 3; ++c) {
        along += (value[c] - from[c]) * (to[c] - from[c]);
        length += (to[c] - from[c]) * (to[c] - from[c]);
    }
    const double share = std::clamp(along / length, 0.0, 1.0);
    double distance = 0;
    for (int c = 0; c < 3; ++c) {
        distance = std::max(distance, std::abs(value[c] - (from[c] + share * (to[c] - from[c]))));
    }
    return static_cast<int>(std::lround(distance));
}

// A region of one flat colour that text may sit on (a panel, a badge), with that colour.
struct SolidBox {
    const Region* region;
    QRgb colour;
};

// The solid boxes, larger first, so that a badge on a panel is laid over the panel.
std::vector<SolidBox> solidBoxes(const FlatRegions& flat, int dominant) {
    std::vector<SolidBox> boxes;
    for (int index = 0; index < static_cast<int>(flat.regions.size()); ++index) {
        if (index != dominant && isSolidBox(flat, index)) {
            boxes.push_back(SolidBox{&flat.regions[index], flat.regions[index].meanColour()});
        }
    }
    std::sort(boxes.begin(), boxes.end(), [](const SolidBox& a, const SolidBox& b) {
        return a.region->boundsArea() > b.region->boundsArea();
    });
    return boxes;
}

// The backdrop of pixel (x, y), of region `here`, under the boxes that reach its row.
Backdrop backdropAt(int x, int y, const Region& here, QRgb dominantColour,
                    const std::vector<const SolidBox*>& boxesOfRow) {
    Backdrop backdrop{dominantColour, dominantColour};
    for (const SolidBox* box : boxesOfRow) {
        const Region& r = *box->region;
        if (x < r.left - kEdgeBand || x > r.right + kEdgeBand) {
            continue;
        }
        const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        if (!inside || here.count > r.count) {
            // Around the box, or its surroundings showing in a rounded corner.
            backdrop.blendsWith = box->colour;
        } else {
            const bool nearBorder = x < r.left + kEdgeBand || x > r.right - kEdgeBand ||
                                    y < r.top + kEdgeBand || y > r.bottom - kEdgeBand;
            backdrop = Backdrop{box->colour, nearBorder ? backdrop.colour : box->colour};
        }
    }
    return backdrop;
}

}  // namespace

QImage normalisedPolarity(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    const bool direct = image.format() == QImage::Format_RGB32 ||
                        image.format() == QImage::Format_ARGB32 ||
                        image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage rgb = direct ? image : image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();

    const FlatRegions flat = flatRegions(rgb);
    const auto& regions = flat.regions;
    const int dominant = static_cast<int>(
            std::max_element(regions.begin(), regions.end(),
                             [](const Region& a, const Region& b) { return a.count < b.count; }) -
            regions.begin());
    const QRgb dominantColour = regions[dominant].meanColour();
    const std::vector<SolidBox> boxes = solidBoxes(flat, dominant);

    QImage grey(width, height, QImage::Format_Grayscale8);
    std::vector<const SolidBox*> boxesOfRow;
    for (int y = 0; y < height; ++y) {
        boxesOfRow.clear();
        for (const SolidBox& box : boxes) {
            if (y >= box.region->top - kEdgeBand && y <= box.region->bottom + kEdgeBand) {
                boxesOfRow.push_back(&box);
            }
        }
        const QRgb* row = rowOf(rgb, y);
        uchar* out = grey.scanLine(y);
        for (int index = flat.rowStart[y]; index < flat.rowStart[y + 1]; ++index) {
            const Run& run = flat.runs[index];
            const Region& here = regions[run.region];
            for (int x = run.left; x < run.end; ++x) {
                // Linear, so that anti-aliased glyph edges keep the shading the engine knows.
                const int distance =
                        boxesOfRow.empty() ? colourDistance(row[x], dominantColour)
                                           : distanceFromBackdrop(
                                                     row[x], backdropAt(x, y, here, dominantColour,
                                                                        boxesOfRow));
                out[x] = static_cast<uchar>(255 - std::min(255, distance));
            }
        }
    }
    return grey;
}

}  // namespace zix
