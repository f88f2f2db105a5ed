#pragma once

#include "core/catalog_matcher.h"
#include "core/deck_observation.h"
#include "core/ocr_line.h"
#include "core/rect.h"

#include <QSize>

#include <vector>

namespace zix {

// What each region of a layout (normalised to the frame, lower-left origin) shows, from the
// lines recognised once over the whole frame (`frameSize` pixels, boxes normalised to it):
// a region takes the lines lying wholly inside the pixels its crop would cover, in their
// order, and reads them with readLines as if its own crop had been recognised. A region
// that covers no pixel reads nothing. The MASTER indicator needs the pixels and stays unset.
// One observation per region, deck 1 first.
std::vector<DeckObservation> observationsFromWindowLines(const std::vector<OCRLine>& windowLines,
                                                         const std::vector<Rect>& regions,
                                                         QSize frameSize,
                                                         const CatalogMatcher& matcher);

// The lines of the whole frame lying wholly inside one region's crop, their boxes normalised
// to that crop; with the crop's size in pixels. Empty when the region covers no pixel.
struct RegionLines {
    std::vector<OCRLine> lines;
    QSize cropSize;
};
RegionLines linesInsideRegion(const std::vector<OCRLine>& windowLines, const Rect& region,
                              QSize frameSize);

}  // namespace zix
