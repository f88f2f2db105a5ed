// Following the playing deck over any sequence of frames: the deck reported exists; a deck on
// air that plays keeps the lead; the lead leaves a deck only for one that plays; a deck seen
// stopped never holds the lead while another plays; no hold outlasts its limit.
#include "core/playing_deck_choice.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    const int deckCount = 1 + input.byte() % 4;
    PlayingDeckChoice choice;
    double now = 0;
    while (!input.empty()) {
        now += (input.byte() % 40) / 10.0;  // frames 0 to 3.9 s apart, sometimes at once
        std::vector<DeckPlayState> decks;
        bool anyPlaying = false;
        for (int deck = 0; deck < deckCount; ++deck) {
            const std::uint8_t state = input.byte() % 4;  // playing, stopped, unsettled, unread
            decks.push_back({state != 3, state == 0, state <= 1});
            anyPlaying = anyPlaying || state == 0;
        }
        const PlayingDeckPick pick = choosePlayingDeck(choice, decks, now);
        FUZZ_REQUIRE(pick.deck >= 1 && pick.deck <= deckCount);
        const DeckPlayState& picked = decks[static_cast<size_t>(pick.deck - 1)];
        if (choice.followed && *choice.followed <= deckCount &&
            decks[static_cast<size_t>(*choice.followed - 1)].playing) {
            FUZZ_REQUIRE(pick.deck == *choice.followed);
        }
        if (choice.followed && pick.deck != *choice.followed && pick.next.followed) {
            FUZZ_REQUIRE(picked.playing);
        }
        if (anyPlaying && !picked.playing) {
            FUZZ_REQUIRE(pick.holding);
            FUZZ_REQUIRE(!(picked.shown && picked.settled));
        }
        if (pick.holding) {
            FUZZ_REQUIRE(pick.next.quietSince && now - *pick.next.quietSince < quietLeadSeconds);
            FUZZ_REQUIRE(!pick.next.unreadSince ||
                         now - *pick.next.unreadSince < unreadLeadSeconds);
        }
        choice = pick.next;
    }
    return 0;
}
