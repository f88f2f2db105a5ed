#include "capture/tesseract/polarity_normalisation.h"

#include "capture/tesseract/disjoint_sets.h"

#include <algorithm>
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

// The background colour behind every pixel.
std::vector<QRgb> localBackground(const FlatRegions& flat, int width, int height) {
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

    std::vector<QRgb> background(static_cast<size_t>(width) * height,
                                 regions[dominant].meanColour());
    for (const int index : boxes) {
        const Region& box = regions[index];
        const QRgb colour = box.meanColour();
        for (int y = box.top; y <= box.bottom; ++y) {
            std::fill_n(background.begin() + y * width + box.left, box.right - box.left + 1,
                        colour);
        }
    }
    return background;
}

}  // namespace

QImage normalisedPolarity(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    const std::vector<QRgb> background = localBackground(flatRegions(rgb), width, height);

    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Linear, so that anti-aliased glyph edges keep the shading the engine knows.
            out[x] = static_cast<uchar>(255 - colourDistance(row[x], background[y * width + x]));
        }
    }
    return grey;
}

}  // namespace zix
