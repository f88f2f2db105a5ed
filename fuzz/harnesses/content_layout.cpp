// Deck regions found from a whole window's lines: any lines (boxes with NaN or infinities
// included) give regions that are finite and inside the window, one per deck; where every
// line lies in the window, a deck found with a track holds, inside its region, the line or
// the two lines that show that track.
#include "profiles/content_layout.h"
#include "core/catalog_matcher.h"
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<const char*, 16> vocabulary = {
        "Ça plane pour moi",
        "Plastic Bertrand",
        "Alors on danse",
        "Stromae",
        "0:14.10 -3:05.94",
        "-3:06.41",
        "0:02.10",
        "3:27",
        "Black Sabbath",
        "Paranoid",
        "0.00",
        "128.00 BPM",
        "Am",
        "Intro",
        "Introduction",
        "The xx",
};

bool inside(const zix::Rect& box, const zix::Rect& region) {
    constexpr double slack = 1e-9;
    return box.x >= region.x - slack && box.y >= region.y - slack &&
           box.x + box.width <= region.x + region.width + slack &&
           box.y + box.height <= region.y + region.height + slack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    const CatalogMatcher matcher(std::vector<CatalogTrack>{
            {"plane", QStringLiteral(u"Ça plane pour moi"), "Plastic Bertrand"},
            {"alors", "Alors on danse", "Stromae"},
            {"paranoid", "Paranoid", "Black Sabbath"},
            {"sabbath", "Black Sabbath", "Black Sabbath"},
            {"intro", "Intro", "The xx"},
            {"introduction", "Introduction", "The xx"},
    });
    const int deckCount = input.byte() % 6;  // 0 and 5 are refused
    const double width = 200 + input.byte() * 10;
    const double height = 200 + input.byte() * 5;
    std::vector<OCRLine> lines;
    while (!input.empty() && lines.size() < 16) {
        OCRLine line;
        const std::uint8_t pick = input.byte();
        line.text = pick < 220 ? QString::fromUtf8(vocabulary[pick % vocabulary.size()])
                               : input.qtext();
        line.confidence = input.byte() < 240 ? 0.9f : static_cast<float>(input.number(1.0));
        if (input.byte() < 240) {
            // On a grid of 20 columns and 25 rows, a row high, inside the window as a
            // whole window's reading gives them.
            const double x = input.byte() % 20 * 0.05;
            const double y = 1 - (1 + input.byte() % 25) * 0.04;
            line.box = {x, y, std::min((1 + input.byte() % 8) * 0.05, 1 - x), 0.03};
        } else {
            line.box = {input.number(1.0), input.number(1.0), input.number(1.0), input.number(1.0)};
        }
        lines.push_back(line);
    }
    const auto decks =
            ContentLayout::decksFromWindowLines(lines, matcher, deckCount, width, height);
    if (!decks) {
        return 0;
    }
    FUZZ_REQUIRE(deckCount >= 1 && deckCount <= 4);
    const bool allInside = std::all_of(lines.begin(), lines.end(), [](const OCRLine& line) {
        return inside(line.box, Rect{0, 0, 1, 1});
    });
    FUZZ_REQUIRE(decks->regions.size() == static_cast<size_t>(deckCount));
    FUZZ_REQUIRE(decks->trackIds.size() == static_cast<size_t>(deckCount));
    for (size_t deck = 0; deck < decks->regions.size(); ++deck) {
        const Rect& region = decks->regions[deck];
        FUZZ_REQUIRE(std::isfinite(region.x) && std::isfinite(region.y) &&
                     std::isfinite(region.width) && std::isfinite(region.height));
        FUZZ_REQUIRE(region.width > 0 && region.height > 0);
        FUZZ_REQUIRE(inside(region, Rect{0, 0, 1, 1}));
        const std::optional<QString>& id = decks->trackIds[deck];
        if (!id || !allInside) {
            continue;  // a line off the window has no place in any region
        }
        // The track comes from one line, or from two stacked ones, inside the region.
        std::vector<OCRLine> held;
        for (const OCRLine& line : lines) {
            if (inside(line.box, region)) {
                held.push_back(line);
            }
        }
        bool shown = false;
        for (size_t a = 0; a < held.size() && !shown; ++a) {
            for (size_t b = a; b < held.size() && !shown; ++b) {
                const auto found = a == b ? matchingTrack({held[a]}, matcher)
                                          : matchingTrack({held[a], held[b]}, matcher);
                const auto reversed = a == b ? found : matchingTrack({held[b], held[a]}, matcher);
                shown = (found && found->id == *id) || (reversed && reversed->id == *id);
            }
        }
        FUZZ_REQUIRE(shown);
    }
    return 0;
}
