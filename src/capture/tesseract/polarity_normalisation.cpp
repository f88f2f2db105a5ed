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
// Pixels this close to a box's border may blend the box with its surroundings.
constexpr int kEdgeBand = 2;

int colourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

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

struct FlatRegions {
    std::vector<int> regionOfPixel;
    std::vector<Region> regions;
};

FlatRegions flatRegions(const QImage& rgb) {
    const int width = rgb.width();
    const int height = rgb.height();
    DisjointSets sets(width * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const auto* above =
                y > 0 ? reinterpret_cast<const QRgb*>(rgb.constScanLine(y - 1)) : nullptr;
        for (int x = 0; x < width; ++x) {
            const int index = y * width + x;
            if (x > 0 && colourDistance(row[x], row[x - 1]) <= kFlatTolerance) {
                sets.unite(index, index - 1);
            }
            if (above && colourDistance(row[x], above[x]) <= kFlatTolerance) {
                sets.unite(index, index - width);
            }
        }
    }

    FlatRegions result;
    result.regionOfPixel.assign(static_cast<size_t>(width) * height, -1);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int index = y * width + x;
            const int root = sets.find(index);
            int& regionIndex = result.regionOfPixel[root];
            if (regionIndex < 0) {
                regionIndex = static_cast<int>(result.regions.size());
                result.regions.push_back(Region{0, x, y, x, y, 0, 0, 0});
            }
            // Roots precede their members in scan order, so the root's slot is final here.
            result.regionOfPixel[index] = regionIndex;
            Region& region = result.regions[regionIndex];
            ++region.count;
            region.left = std::min(region.left, x);
            region.right = std::max(region.right, x);
            region.bottom = std::max(region.bottom, y);
            region.red += qRed(row[x]);
            region.green += qGreen(row[x]);
            region.blue += qBlue(row[x]);
        }
    }
    return result;
}

// A solid box: a large, mostly filled region whose bounds no bigger region enters, so
// that whatever lies inside those bounds is drawn on it.
bool isSolidBox(const FlatRegions& flat, int regionIndex, int width) {
    const Region& region = flat.regions[regionIndex];
    if (region.count < kMinBoxPixels || region.right - region.left + 1 < kMinBoxSide ||
        region.bottom - region.top + 1 < kMinBoxSide ||
        region.count < kMinBoxFill * region.boundsArea()) {
        return false;
    }
    int foreign = 0;
    const int allowed = static_cast<int>(kMaxForeignShare * region.boundsArea());
    for (int y = region.top; y <= region.bottom; ++y) {
        for (int x = region.left; x <= region.right; ++x) {
            const int other = flat.regionOfPixel[y * width + x];
            if (other != regionIndex && flat.regions[other].count > region.count &&
                ++foreign > allowed) {
                return false;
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

std::vector<Backdrop> backdrops(const FlatRegions& flat, int width, int height) {
    const auto& regions = flat.regions;
    const auto dominant =
            std::max_element(regions.begin(), regions.end(),
                             [](const Region& a, const Region& b) { return a.count < b.count; }) -
            regions.begin();
    std::vector<int> boxes;
    for (int index = 0; index < static_cast<int>(regions.size()); ++index) {
        if (index != dominant && isSolidBox(flat, index, width)) {
            boxes.push_back(index);
        }
    }
    // Larger boxes first, so that a badge on a panel paints over the panel.
    std::sort(boxes.begin(), boxes.end(),
              [&](int a, int b) { return regions[a].boundsArea() > regions[b].boundsArea(); });

    const QRgb dominantColour = regions[dominant].meanColour();
    std::vector<Backdrop> result(static_cast<size_t>(width) * height,
                                 Backdrop{dominantColour, dominantColour});
    for (const int index : boxes) {
        const Region& box = regions[index];
        const QRgb colour = box.meanColour();
        for (int y = std::max(0, box.top - kEdgeBand);
             y <= std::min(height - 1, box.bottom + kEdgeBand); ++y) {
            for (int x = std::max(0, box.left - kEdgeBand);
                 x <= std::min(width - 1, box.right + kEdgeBand); ++x) {
                const int pixel = y * width + x;
                const bool inside =
                        x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
                const bool nearBorder = x < box.left + kEdgeBand || x > box.right - kEdgeBand ||
                                        y < box.top + kEdgeBand || y > box.bottom - kEdgeBand;
                Backdrop& backdrop = result[pixel];
                if (!inside) {
                    backdrop.blendsWith = colour;
                } else if (regions[flat.regionOfPixel[pixel]].count > box.count) {
                    // The surroundings showing in a rounded corner.
                    backdrop.blendsWith = colour;
                } else {
                    backdrop = Backdrop{colour, nearBorder ? backdrop.colour : colour};
                }
            }
        }
    }
    return result;
}

}  // namespace

QImage normalisedPolarity(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    const std::vector<Backdrop> behind = backdrops(flatRegions(rgb), width, height);

    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Linear, so that anti-aliased glyph edges keep the shading the engine knows.
            out[x] = static_cast<uchar>(
                    255 - std::min(255, distanceFromBackdrop(row[x], behind[y * width + x])));
        }
    }
    return grey;
}

}  // namespace zix
