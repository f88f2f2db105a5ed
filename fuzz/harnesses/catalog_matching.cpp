// Catalog matching over any texts, boxes and confidences (NaN and infinities included):
// a matched track is one of the catalog's records, and both ways of matching agree.
#include "core/catalog_matcher.h"
#include "fuzz_support.h"

#include <algorithm>

// Builds a catalog of up to 7 tracks and up to 12 OCR lines from the input. It then requires that
// matching through the CatalogMatcher index gives the same result as matching against the plain
// catalog.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    std::vector<CatalogTrack> catalog;
    const int trackCount = input.byte() % 8;
    for (int i = 0; i < trackCount; ++i) {
        CatalogTrack track;
        // Ids come from only six values, t0 to t5, so duplicate ids among tracks are common.
        track.id = QStringLiteral("t%1").arg(input.byte() % 6);
        track.title = input.qtext();
        track.artist = input.qtext();
        catalog.push_back(track);
    }
    std::vector<OCRLine> lines;
    while (!input.empty() && lines.size() < 12) {
        OCRLine line;
        const std::uint8_t choice = input.byte();
        // About one line in three copies a catalog title (bit 8 set) or artist, so matches happen
        // often; other lines are free text.
        if (!catalog.empty() && choice % 3 == 0) {
            const CatalogTrack& shown = catalog[input.byte() % catalog.size()];
            line.text = choice & 8 ? shown.title : shown.artist;
        } else {
            line.text = input.qtext();
        }
        // number() gives an arbitrary bit pattern one time in eight, so NaN and infinite
        // confidences and boxes reach the matcher.
        line.confidence = static_cast<float>(input.number(1.0));
        line.box = {input.number(1.0), input.number(1.0), input.number(0.5), input.number(0.5)};
        lines.push_back(line);
    }
    const CatalogMatcher matcher(catalog);
    const auto viaIndex = matchingTrack(lines, matcher);
    const auto direct = matchingTrack(lines, catalog);
    FUZZ_REQUIRE(viaIndex == direct);
    if (viaIndex) {
        FUZZ_REQUIRE(std::find(catalog.begin(), catalog.end(), *viaIndex) != catalog.end());
    }
    return 0;
}
