// A deck's own numbers (counters, rates, tempo, keys) name no track: matching gives the same
// answer when every such line reads as a word of no catalog text instead. The catalog is
// built from a small vocabulary of titles and artists that look like deck numbers, self-
// titled tracks and versions, so the fuzzer meets them often.
#include "core/catalog_matcher.h"
#include "core/deck_numbers.h"
#include "fuzz_support.h"

#include <array>

namespace {

constexpr std::array<const char*, 24> vocabulary = {
        "0:00",
        "0.00",
        "5:15",
        "1999",
        "24:00",
        "Am",
        "11B",
        "+1.50 %",
        "143.22",
        "-3:21.4",
        "Nirvana",
        "Black Sabbath",
        "Paranoid",
        "The Who",
        "Prince",
        "Intro",
        "Introduction",
        "Smells Like Teen Spirit",
        "Smells Like Teen Spirit (Live)",
        "Don’t",
        "Don't",
        "Bad Company",
        "128",
        "3:20",
};

QString word(zix::fuzz::FuzzInput& input) {
    const std::uint8_t pick = input.byte();
    if (pick < 200) {
        return QString::fromUtf8(vocabulary[pick % vocabulary.size()]);
    }
    return input.qtext();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    std::vector<CatalogTrack> catalog;
    const int trackCount = 1 + input.byte() % 6;
    for (int i = 0; i < trackCount; ++i) {
        catalog.push_back({QStringLiteral("t%1").arg(i), word(input), word(input)});
    }
    std::vector<OCRLine> lines;
    while (!input.empty() && lines.size() < 8) {
        OCRLine line;
        line.text = word(input);
        if (input.flag()) {
            line.text += QStringLiteral(" - ") + word(input);
        }
        line.confidence = 0.9f;
        const double row = input.byte() % 5;
        line.box = {input.byte() % 4 * 0.2, 0.8 - 0.2 * row, 0.1 + input.byte() % 4 * 0.2, 0.15};
        line.cutStart = input.byte() % 8 == 0;
        line.cutEnd = input.byte() % 8 == 0;
        lines.push_back(line);
    }
    const CatalogMatcher matcher(catalog);
    const auto shown = matchingTrack(lines, matcher);
    std::vector<OCRLine> inert = lines;
    for (OCRLine& line : inert) {
        if (deckNumber(line.text) == DeckNumber::deckOnly) {
            line.text = QStringLiteral("zzqx");
        }
    }
    FUZZ_REQUIRE(matchingTrack(inert, matcher) == shown);
    return 0;
}
