/*
 * Turns one region of a frame into a deck observation. regionCrop copies the region's pixels, and
 * regionView wraps them in place when the frame has 32-bit pixels. readCrop runs the recogniser,
 * keeps each observation's best candidate and passes those lines to readLines. readLines removes
 * table rows, marks cut lines, matches a catalog track and reads the counters. readCrop then sets
 * MASTER from the pixels, only when allowed. readDeck chains the crop and readCrop, returning the
 * first error unchanged.
 */
#include "capture/reading/deck_reading.h"

#include "capture/reading/master_indicator.h"
#include "capture/reading/pixel_rect.h"
#include "core/clock_reading.h"
#include "core/cut_lines.h"
#include "core/music_text.h"
#include "core/table_lines.h"

#include <algorithm>

namespace zix {

namespace {

// mayBeMaster accepts a "master" line only at this confidence or above; weaker readings stay
// ordinary text.
constexpr float kMinMasterConfidence = 0.6f;

// Every crop failure gives this same ("Crop", 1) error with an empty message.
ErrorValue cropError() {
    return ErrorValue{QStringLiteral("Crop"), 1, QString()};
}

// Observations without candidates are skipped, so there can be fewer lines than observations; the
// recogniser's order is kept.
std::vector<OCRLine> bestLines(const std::vector<TextObservation>& observations) {
    std::vector<OCRLine> lines;
    for (const TextObservation& observation : observations) {
        if (observation.candidates.empty()) {
            continue;
        }
        const TextCandidate& best = observation.candidates.front();
        lines.push_back(OCRLine{best.text, best.confidence, observation.box});
    }
    return lines;
}

// Both the text and the indicator's colour inside its box must hold, so an unlit "master" label
// gives false.
bool showsMaster(const QImage& crop, const std::vector<OCRLine>& lines) {
    return std::any_of(lines.begin(), lines.end(), [&](const OCRLine& line) {
        return mayBeMaster(line) && activeMasterColor(crop, line.box);
    });
}

}  // namespace

QString textBesidesCounters(const std::vector<OCRLine>& lines) {
    QStringList texts;
    for (const OCRLine& line : lines) {
        const QString text = line.text.simplified();
        // Lines blank after simplification, possible MASTER labels, and any line that yields a
        // clock value are all left out.
        if (text.isEmpty() || mayBeMaster(line) || !clockValues({line}).empty()) {
            continue;
        }
        texts << text;
    }
    return texts.join(QStringLiteral(" / "));
}

bool mayBeMaster(const OCRLine& line) {
    return musicText(line.text) == QLatin1String("master") &&
           line.confidence >= kMinMasterConfidence;
}

namespace {

// The frame's pixels a region covers (regions count y from the bottom).
std::optional<QRect> regionPixels(const QImage& image, const Rect& region) {
    return coveredPixels(region, image.size());
}

}  // namespace

// Fails on a null image, on a region covering no pixel, or when the copy itself comes back null.
Result<QImage> regionCrop(const QImage& image, const Rect& region) {
    if (image.isNull()) {
        return cropError();
    }
    const auto pixels = regionPixels(image, region);
    if (!pixels) {
        return cropError();
    }
    QImage crop = image.copy(*pixels);
    if (crop.isNull()) {
        return cropError();
    }
    return crop;
}

Result<QImage> regionView(const QImage& image, const Rect& region) {
    // Only whole 32-bit pixels, so that the view's first pixel keeps the frame's alignment.
    if (image.isNull() || image.depth() != 32) {
        return regionCrop(image, region);
    }
    const auto pixels = regionPixels(image, region);
    if (!pixels) {
        return cropError();
    }
    // The region's first pixel sits at the top row's start plus left × 4 bytes; the view keeps the
    // frame's bytesPerLine, so each row steps through the frame's own memory.
    const uchar* first =
            image.constScanLine(pixels->top()) + static_cast<qsizetype>(pixels->left()) * 4;
    QImage view(first, pixels->width(), pixels->height(), image.bytesPerLine(), image.format());
    if (view.isNull()) {
        return cropError();
    }
    return view;
}

Result<DeckReading> readCrop(const QImage& crop, const CatalogMatcher& matcher, bool allowMaster,
                             TextRecognizer& recognizer) {
    auto recognised = recognizer.recognize(crop);
    if (!recognised) {
        return recognised.error();
    }
    DeckReading reading =
            readLines(bestLines(recognised.value()), crop.width(), crop.height(), matcher);
    // Set after readLines because it needs the pixels, and it checks only the lines left after
    // tables were removed.
    reading.observation.master = allowMaster && showsMaster(crop, reading.lines);
    return reading;
}

DeckReading readLines(std::vector<OCRLine> lines, double width, double height,
                      const CatalogMatcher& matcher) {
    // A library or playlist inside the region is never the deck's track nor its counters.
    DeckReading reading;
    reading.lines = withoutTables(lines, width, height);
    markCutLines(reading.lines, width, height);
    DeckObservation& observation = reading.observation;
    observation.track = matchingTrack(reading.lines, matcher);
    // When the matched text is really a library row, the match is dropped, so unmatchedText is
    // filled below instead.
    if (observation.track && showsTrackAsTableRow(reading.lines, *observation.track)) {
        observation.track.reset();  // a library row that the region reaches
    }
    observation.clocks = clockValues(reading.lines);
    if (!observation.track) {
        observation.unmatchedText = textBesidesCounters(reading.lines);
    }
    return reading;
}

Result<DeckObservation> readDeck(const QImage& image, const Rect& region,
                                 const CatalogMatcher& matcher, bool allowMaster,
                                 TextRecognizer& recognizer) {
    const Result<QImage> crop = regionCrop(image, region);
    if (!crop) {
        return crop.error();
    }
    Result<DeckReading> reading = readCrop(crop.value(), matcher, allowMaster, recognizer);
    if (!reading) {
        return reading.error();
    }
    return std::move(reading).value().observation;
}

Result<DeckObservation> readDeck(const QImage& image, const Rect& region,
                                 const std::vector<CatalogTrack>& catalog, bool allowMaster,
                                 TextRecognizer& recognizer) {
    // Builds a new CatalogMatcher from the catalog on every call.
    return readDeck(image, region, CatalogMatcher(catalog), allowMaster, recognizer);
}

}  // namespace zix
