// Following the playing deck over any sequence of frames: the deck reported exists; a deck on
// air (playing, or its counters running though its title cannot be read) keeps the lead; the
// lead leaves a deck only for one on air; a deck not on air holds the lead only within the
// limits of a hold.
#include "core/playing_deck_choice.h"
#include "fuzz_support.h"

namespace {

bool onAir(const zix::DeckPlayState& state) {
    return state.playing || state.running;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    const int deckCount = 1 + input.byte() % 4;
    PlayingDeckChoice choice;
    double now = 0;
    while (!input.empty()) {
        now += (input.byte() % 40) / 10.0;  // frames 0 to 3.9 s apart, sometimes at once
        std::vector<DeckPlayState> decks;
        bool anyOnAir = false;
        for (int deck = 0; deck < deckCount; ++deck) {
            // playing, stopped, unsettled, unread, running unread, running unconfirmed
            const std::uint8_t state = input.byte() % 6;
            decks.push_back({state != 3 && state != 4, state == 0, state <= 1 || state == 5,
                             state == 0 || state >= 4});
            anyOnAir = anyOnAir || onAir(decks.back());
        }
        const PlayingDeckPick pick = choosePlayingDeck(choice, decks, now);
        FUZZ_REQUIRE(pick.deck >= 1 && pick.deck <= deckCount);
        const DeckPlayState& picked = decks[static_cast<size_t>(pick.deck - 1)];
        if (choice.followed && *choice.followed <= deckCount &&
            onAir(decks[static_cast<size_t>(*choice.followed - 1)])) {
            FUZZ_REQUIRE(pick.deck == *choice.followed);
        }
        if (choice.followed && pick.deck != *choice.followed && pick.next.followed) {
            FUZZ_REQUIRE(onAir(picked));
        }
        if (anyOnAir && !onAir(picked)) {
            FUZZ_REQUIRE(pick.holding);
        }
        if (pick.holding) {
            FUZZ_REQUIRE(pick.next.quietSince && now - *pick.next.quietSince < quietLeadSeconds);
            FUZZ_REQUIRE(!pick.next.stoppedSince ||
                         now - *pick.next.stoppedSince < stoppedLeadSeconds);
        }
        choice = pick.next;
    }
    return 0;
}
