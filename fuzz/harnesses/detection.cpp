// The detection engine over fuzzed frame sequences: every result has a known status, a
// deck among those observed, and a track only from the observations, and "playing" always
// names both.
#include "core/detection.h"
#include "fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    // Three catalog tracks with ids a, b and c and no artist. Being static, they are built once
    // and shared by every run.
    static const CatalogTrack tracks[] = {{QStringLiteral("a"), QStringLiteral("A"), {}},
                                          {QStringLiteral("b"), QStringLiteral("B"), {}},
                                          {QStringLiteral("c"), QStringLiteral("C"), {}}};
    DetectionEngine engine;
    double now = 0;
    // There are at most 64 frames, and the loop stops early once the input is used up.
    for (int frame = 0; frame < 64 && !input.empty(); ++frame) {
        // The deck count is drawn again for every frame, from 1 to 4, so a reported deck is
        // checked against this frame's count.
        const int deckCount = 1 + input.byte() % 4;
        std::vector<DeckObservation> observations(deckCount);
        for (DeckObservation& deck : observations) {
            const std::uint8_t shown = input.byte();
            // A value of 3 modulo 4 leaves the deck without a track, as if its title were unread.
            // Otherwise the value modulo 3 picks the track: 5 gives 5 % 4 = 1, so a track is set,
            // and 5 % 3 = 2 picks c.
            if (shown % 4 != 3) {
                deck.track = tracks[shown % 3];
            }
            const int clockCount = input.byte() % 4;
            for (int i = 0; i < clockCount; ++i) {
                // Each clock lies within ±600, and a flag picks the sign.
                deck.clocks.push_back(input.flag() ? -input.number(600) : input.number(600));
            }
            deck.master = input.flag();
        }
        // Raw values that followModeFromRaw refuses fall back to following the master.
        const auto mode = followModeFromRaw(input.byte() % 6).value_or(FollowMode::master);
        const std::uint8_t step = input.byte();
        // A step of 255 jumps to any double, which may go backwards or not be finite. Any other
        // step moves time forward by step / 50 seconds, so 100 gives 2 s.
        now = step == 255 ? input.anyDouble() : now + step / 50.0;
        const DetectionResult result = engine.update(observations, mode, now);
        FUZZ_REQUIRE(result.status == QLatin1String("playing") ||
                     result.status == QLatin1String("paused") ||
                     result.status == QLatin1String("reading") ||
                     result.status == QLatin1String("ambiguous") ||
                     result.status == QLatin1String("unavailable") ||
                     result.status == QLatin1String("idle"));
        if (result.deck) {
            FUZZ_REQUIRE(*result.deck >= 1 && *result.deck <= deckCount);
        }
        if (result.trackId) {
            FUZZ_REQUIRE(result.deck.has_value());
            // Decks are numbered from 1, while observations are indexed from 0.
            const auto& shown = observations[*result.deck - 1].track;
            FUZZ_REQUIRE(shown && shown->id == *result.trackId);
        }
        if (result.status == QLatin1String("playing")) {
            FUZZ_REQUIRE(result.trackId && result.deck);
        }
        // Only the idle status may come with an empty note.
        FUZZ_REQUIRE(!result.note.isEmpty() || result.status == QLatin1String("idle"));
    }
    return 0;
}
