/*
 * Reuses one whole-frame recognition for every region of a layout. For each region, the lines
 * lying wholly inside its pixel crop are kept and their boxes are moved into the crop and
 * renormalised to its size. Those lines are then read with readLines, as if only that crop had
 * been recognised. observationsFromWindowLines calls linesInsideRegion once per region and keeps
 * one observation per region, in order.
 */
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
    // The same pixels regionCrop() cuts out for this region.
    const std::optional<QRect> crop = coveredPixels(region, frameSize);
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
        const PixelBox box =
                PixelBox::fromNormalised(line.box, frameSize.width(), frameSize.height());
        // Every edge allows half a pixel of slack; e.g. for a crop spanning x 100 to 200, a line
        // reaching 200.4 is kept but one reaching 200.6 is dropped. Boxes that are not finite are
        // dropped too.
        if (!box.isFinite() || box.left < cropLeft - kEdgeTolerancePixels ||
            box.right > cropLeft + cropWidth + kEdgeTolerancePixels ||
            box.top < cropTop - kEdgeTolerancePixels ||
            box.bottom > cropTop + cropHeight + kEdgeTolerancePixels) {
            continue;  // a line the crop would cut or miss
        }
        // The pixel box is shifted by the crop's corner and then normalised by the crop's size, so
        // readLines receives the same boxes it would get from recognising the crop.
        OCRLine moved = line;
        moved.box = PixelBox{box.left - cropLeft, box.top - cropTop, box.right - cropLeft,
                             box.bottom - cropTop}
                            .normalised(cropWidth, cropHeight);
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
        // An empty size means the region covers no pixels; a default observation keeps the list at
        // one entry per region.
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
