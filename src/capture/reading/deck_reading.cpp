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

constexpr float kMinMasterConfidence = 0.6f;

ErrorValue cropError() {
    return ErrorValue{QStringLiteral("Crop"), 1, QString()};
}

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

bool showsMaster(const QImage& crop, const std::vector<OCRLine>& lines) {
    return std::any_of(lines.begin(), lines.end(), [&](const OCRLine& line) {
        return musicText(line.text) == QLatin1String("master") &&
               line.confidence >= kMinMasterConfidence && activeMasterColor(crop, line.box);
    });
}

}  // namespace

Result<DeckObservation> readDeck(const QImage& image, const Rect& region,
                                 const CatalogMatcher& matcher, bool allowMaster,
                                 TextRecognizer& recognizer) {
    if (image.isNull()) {
        return cropError();
    }
    const double width = image.width();
    const double height = image.height();
    const auto pixels = coveredPixels(region.x * width, (1 - (region.y + region.height)) * height,
                                      region.width * width, region.height * height, image.size());
    if (!pixels) {
        return cropError();
    }
    const QImage crop = image.copy(*pixels);
    if (crop.isNull()) {
        return cropError();
    }

    auto recognised = recognizer.recognize(crop);
    if (!recognised) {
        return recognised.error();
    }
    // A library or playlist inside the region is never the deck's track nor its counters.
    std::vector<OCRLine> lines =
            withoutTables(bestLines(recognised.value()), crop.width(), crop.height());
    markCutLines(lines, crop.width(), crop.height());
    DeckObservation observation;
    observation.track = matchingTrack(lines, matcher);
    if (observation.track && showsTrackAsTableRow(lines, *observation.track)) {
        observation.track.reset();  // a library row that the region reaches
    }
    observation.clocks = clockValues(lines);
    observation.master = allowMaster && showsMaster(crop, lines);
    return observation;
}

Result<DeckObservation> readDeck(const QImage& image, const Rect& region,
                                 const std::vector<CatalogTrack>& catalog, bool allowMaster,
                                 TextRecognizer& recognizer) {
    return readDeck(image, region, CatalogMatcher(catalog), allowMaster, recognizer);
}

}  // namespace zix
