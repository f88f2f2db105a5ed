#include "capture/reading/window_lines_reading.h"

#include "capture/reading/deck_reading.h"
#include "capture/reading/pixel_rect.h"

#include <cmath>

namespace zix {

namespace {

// Box edges are fractions of the frame: a line drawn up to the crop's border may land a
// rounding error outside it.
constexpr double kEdgeTolerancePixels = 0.5;

}  // namespace

RegionLines linesInsideRegion(const std::vector<OCRLine>& windowLines, const Rect& region,
                              QSize frameSize) {
    const double width = frameSize.width();
    const double height = frameSize.height();
    // The same pixels regionCrop() cuts out for this region.
    const std::optional<QRect> crop =
            coveredPixels(region.x * width, (1 - (region.y + region.height)) * height,
                          region.width * width, region.height * height, frameSize);
    if (!crop) {
        return {};
    }
    const double cropLeft = crop->x();
    const double cropTop = crop->y();
    const double cropWidth = crop->width();
    const double cropHeight = crop->height();
    RegionLines inside;
    inside.cropSize = crop->size();
    for (const OCRLine& line : windowLines) {
        const double left = line.box.x * width;
        const double right = (line.box.x + line.box.width) * width;
        const double top = (1 - (line.box.y + line.box.height)) * height;
        const double bottom = (1 - line.box.y) * height;
        if (!std::isfinite(left + right + top + bottom) || left < cropLeft - kEdgeTolerancePixels ||
            right > cropLeft + cropWidth + kEdgeTolerancePixels ||
            top < cropTop - kEdgeTolerancePixels ||
            bottom > cropTop + cropHeight + kEdgeTolerancePixels) {
            continue;  // a line the crop would cut or miss
        }
        OCRLine moved = line;
        moved.box =
                Rect{(left - cropLeft) / cropWidth, (cropTop + cropHeight - bottom) / cropHeight,
                     (right - left) / cropWidth, (bottom - top) / cropHeight};
        inside.lines.push_back(std::move(moved));
    }
    return inside;
}

std::vector<DeckObservation> observationsFromWindowLines(const std::vector<OCRLine>& windowLines,
                                                         const std::vector<Rect>& regions,
                                                         QSize frameSize,
                                                         const CatalogMatcher& matcher) {
    std::vector<DeckObservation> observations;
    observations.reserve(regions.size());
    for (const Rect& region : regions) {
        RegionLines inside = linesInsideRegion(windowLines, region, frameSize);
        if (inside.cropSize.isEmpty()) {
            observations.emplace_back();
            continue;
        }
        observations.push_back(readLines(std::move(inside.lines), inside.cropSize.width(),
                                         inside.cropSize.height(), matcher)
                                       .observation);
    }
    return observations;
}

}  // namespace zix
