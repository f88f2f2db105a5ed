#pragma once

#include "capture/reading/text_recognizer.h"
#include "core/catalog_matcher.h"
#include "core/catalog_track.h"
#include "core/deck_observation.h"
#include "core/rect.h"
#include "service/error_value.h"

#include <QImage>

#include <vector>

namespace zix {

// What one deck region (normalised to the image, lower-left origin) of a captured frame
// shows: the catalog track, the counters and, when the software allows it, the MASTER
// indicator. Fails with ("Crop", 1) when the region covers no pixel of the image, and
// with the recogniser's own error when recognition fails. Keeps no state; any thread.
Result<DeckObservation> readDeck(const QImage& image, const Rect& region,
                                 const CatalogMatcher& matcher, bool allowMaster,
                                 TextRecognizer& recognizer);

// The pixels of one region of the image; ("Crop", 1) when it covers none.
Result<QImage> regionCrop(const QImage& image, const Rect& region);
// The same pixels without a copy: a read-only image over the image's own memory, valid
// while the image lives and is not changed (a copy for formats other than 32-bit pixels).
Result<QImage> regionView(const QImage& image, const Rect& region);

// The recognised lines of a crop (best candidate of each observation, in the recogniser's
// order) and what they show.
struct DeckReading {
    std::vector<OCRLine> lines;
    DeckObservation observation;
};
Result<DeckReading> readCrop(const QImage& crop, const CatalogMatcher& matcher, bool allowMaster,
                             TextRecognizer& recognizer);

// What a region shows from its recognised lines (boxes normalised to the region, which is
// `width` x `height` pixels): tables left out, cut lines marked, the track and counters.
// The MASTER indicator needs the pixels and is left unset.
DeckReading readLines(std::vector<OCRLine> lines, double width, double height,
                      const CatalogMatcher& matcher);

// The texts of the lines that are neither counters nor the MASTER indicator, joined by
// " / ": what a deck shows when it matches no catalog track.
QString textBesidesCounters(const std::vector<OCRLine>& lines);

// The lines that can be the MASTER indicator: "master" alone, read with enough confidence.
bool mayBeMaster(const OCRLine& line);

// The same against a catalog, for single readings.
Result<DeckObservation> readDeck(const QImage& image, const Rect& region,
                                 const std::vector<CatalogTrack>& catalog, bool allowMaster,
                                 TextRecognizer& recognizer);

}  // namespace zix
