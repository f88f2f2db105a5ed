// Costs of the recognition core on one capture tick: the catalog index is built once per
// catalog; matching and clock reading run per deck region; the engine runs once per tick.

#include "core/catalog_matcher.h"
#include "core/clock_reading.h"
#include "core/detection.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace zix {
namespace {

// Entry i gets id "i"; ids run from 1 to count, so "15123" exists in a catalog of 20,000.
std::vector<CatalogTrack> catalogOf(int count) {
    std::vector<CatalogTrack> catalog;
    catalog.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        // Every tenth entry carries accents and a typographic apostrophe, as real ones do.
        if (i % 10 == 0) {
            catalog.push_back({n, QStringLiteral(u"Été n°") + n + QStringLiteral(" (Club Mix)"),
                               QStringLiteral(u"L’Impératrice ") + n});
        } else {
            catalog.push_back({n, QStringLiteral("Title ") + n, QStringLiteral("Artist ") + n});
        }
    }
    return catalog;
}

// Fixed confidence and a 0.4 x 0.08 box, with x and y as given, so only text and position differ
// between lines.
OCRLine line(const char16_t* text, double y, double x = 0.05) {
    return OCRLine{QString::fromUtf16(text), 0.93f, Rect{x, y, 0.4, 0.08}};
}

// One deck region as deck reading produces it: title, artist, counters and some chrome.
std::vector<OCRLine> deckLines() {
    return {line(u"Title 15123", 0.85),  line(u"Artist 15123", 0.75),
            line(u"01:02.3", 0.85, 0.6), line(u"-03:04.5", 0.75, 0.6),
            line(u"128.00 BPM", 0.55),   line(u"8A", 0.55, 0.6),
            line(u"MASTER", 0.35),       line(u"Uploaded by DJ Zé", 0.25)};
}

void indexBuild(benchmark::State& state) {
    const std::vector<CatalogTrack> catalog = catalogOf(20000);
    for (auto _ : state) {
        auto matcher = std::make_unique<CatalogMatcher>(catalog);
        benchmark::DoNotOptimize(matcher);
        // Freeing the index is kept out of this timing; indexTeardown measures it alone.
        state.PauseTiming();
        matcher.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(indexBuild)->Unit(benchmark::kMillisecond);

// Replacing a catalog also frees the previous index.
void indexTeardown(benchmark::State& state) {
    const std::vector<CatalogTrack> catalog = catalogOf(20000);
    for (auto _ : state) {
        // The build runs untimed, so only the reset that frees the index is counted.
        state.PauseTiming();
        auto matcher = std::make_unique<CatalogMatcher>(catalog);
        state.ResumeTiming();
        matcher.reset();
    }
}
BENCHMARK(indexTeardown)->Unit(benchmark::kMillisecond);

void matchEightLines(benchmark::State& state) {
    const CatalogMatcher matcher(catalogOf(20000));
    const std::vector<OCRLine> lines = deckLines();
    for (auto _ : state) {
        auto found = matchingTrack(lines, matcher);
        benchmark::DoNotOptimize(found);
    }
    // Checked once after the loop. If the fixture stops matching, the run is marked as an error
    // rather than timing a failing path; "Title 15123" must keep matching catalog entry 15123,
    // which has a plain title because 15123 is not a multiple of ten.
    if (!matchingTrack(lines, matcher)) {
        state.SkipWithError("the deck lines no longer match");
    }
}
BENCHMARK(matchEightLines)->Unit(benchmark::kMicrosecond);

void clockEightLines(benchmark::State& state) {
    const std::vector<OCRLine> lines = deckLines();
    for (auto _ : state) {
        auto values = clockValues(lines);
        benchmark::DoNotOptimize(values);
    }
    // Only "01:02.3" and "-03:04.5" are meant to read as counters; the BPM, key and chrome lines
    // must not add a third.
    if (clockValues(lines).size() != 2) {
        state.SkipWithError("the deck lines no longer give two counters");
    }
}
BENCHMARK(clockEightLines)->Unit(benchmark::kMicrosecond);

void engineUpdateFourDecks(benchmark::State& state) {
    const CatalogTrack track{QStringLiteral("1"), QStringLiteral("Title 1"),
                             QStringLiteral("Artist 1")};
    // Four decks on the same track, each at 62.3 s elapsed and -184.5 s remaining.
    std::vector<DeckObservation> observations(4, DeckObservation{track, {62.3, -184.5}, false});
    // The third deck is the master, which FollowMode::master follows.
    observations[2].master = true;
    DetectionEngine engine;
    double now = 0;
    for (auto _ : state) {
        // Time and both clocks advance by one second per tick (elapsed 62.3 to 63.3, remaining
        // -184.5 to -183.5), so the engine sees decks that keep moving rather than a frozen frame.
        now += 1;
        for (DeckObservation& observation : observations) {
            observation.clocks[0] += 1;
            observation.clocks[1] += 1;
        }
        auto result =
                engine.update(observations, FollowMode::master, now, QStringLiteral("Rekordbox"));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(engineUpdateFourDecks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zix

BENCHMARK_MAIN();
