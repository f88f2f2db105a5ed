#pragma once

#include "capture/reading/deck_reading.h"
#include "capture/reading/glyph_memory.h"
#include "capture/reading/pixel_fingerprint.h"
#include "capture/reading/text_recognizer.h"
#include "core/catalog_matcher.h"
#include "core/deck_observation.h"
#include "core/ocr_line.h"
#include "core/rect.h"
#include "service/error_value.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zix {

// Everything a remembered reading depends on besides the pixels. When any of it changes,
// what was read before is forgotten.
struct ReadingContext {
    quint64 calibrationRevision = 0;
    quint64 engineResets = 0;  // the engine reset: it must see fresh readings only
    quint32 windowID = 0;
    const void* catalog = nullptr;  // CatalogMatcher::identity
    std::vector<Rect> regions;
    bool allowMaster = false;
    QSize imageSize;

    friend bool operator==(const ReadingContext&, const ReadingContext&) = default;
};

// What the last reading of one region found, and the fingerprints of its pixels.
struct RegionMemory {
    bool valid = false;
    quint64 pixels = 0;  // the whole crop
    QSize cropSize;
    DeckObservation observation;
    std::vector<Rect> masterBoxes;  // lines that may be the MASTER indicator
    // The full-width bands of the matched track's title and artist lines, and their
    // fingerprint; none when no track was matched.
    std::vector<RowBand> trackBands;
    quint64 trackPixels = 0;
    // The full-width bands of the counter lines.
    std::vector<RowBand> counterBands;
    // Each counter line's own box in the crop (top-left origin, grown a little), and the
    // fingerprint of the counter bands' pixels outside them: while those hold, only the
    // boxes are recognised.
    std::vector<QRect> counterBoxes;
    // The line each box was grown from (normalised to the crop): what is read in a box keeps
    // its line's row, so the counters keep the order of the reading that found them.
    std::vector<Rect> counterLineBoxes;
    quint64 aroundCounterPixels = 0;
    // The glyphs read in those boxes; kept across whole readings of the same region.
    GlyphMemory glyphs;
};

// How a region was read.
enum class ReadingPath {
    full,           // the whole region recognised
    countersOnly,   // title and artist unchanged: only the counter bands recognised
    counterBoxes,   // and nothing moved around the counters: only their own boxes, as lines
    counterGlyphs,  // and every glyph in those boxes was read before: no recognition at all
    unchanged,      // same pixels: the previous reading, MASTER measured again
};

// Reads a region like readDeck, recognising only what changed since the memory's reading:
// the same pixels give the same observation (MASTER measured again), unchanged title and
// artist bands keep the matched track and only the counters are recognised (each in its own
// box, read as one line, while the pixels around the boxes hold; else their full-width
// bands); anything else is a full reading. The memory is updated, or cleared when the reading
// fails.
Result<DeckObservation> readChangedPixels(const QImage& image, const Rect& region,
                                          const CatalogMatcher& matcher, bool allowMaster,
                                          TextRecognizer& recognizer, RegionMemory& memory,
                                          ReadingPath* path = nullptr);

// The memories of the tracking loop's regions, for one reading context at a time.
class FrameReadingMemory {
public:
    // Forgets everything when the context differs from the last one, and sizes the
    // memory to its regions. Call before the regions of a frame are read.
    void prepare(const ReadingContext& context);
    void clear();

    // One region's memory; only the one reader of that region may use it.
    RegionMemory& region(size_t index) { return regions_[index]; }
    // How the last frame read one region; written by that region's reader only.
    ReadingPath& lastPath(size_t index) { return paths_[index]; }
    // How many regions of the last frame were recognised, whole or in part (glyphs read
    // again from memory count as none). Only once every reader of that frame is done.
    int recognisedRegions() const;

private:
    std::mutex mutex_;
    std::optional<ReadingContext> context_;
    std::vector<RegionMemory> regions_;
    std::vector<ReadingPath> paths_;
};

}  // namespace zix
