#pragma once

#include "core/deck_observation.h"
#include "core/detection.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zix {

// Which deck to follow when the DJ follows "the deck that plays". A track cued in the
// headphones plays too, so the deck on air keeps the lead while it plays; only when it stops
// does another playing deck take over, the one that has played longest without a break.
struct PlayingDeckChoice {
    // The deck followed at the last frame; none until a deck has played.
    std::optional<int> followed;
    // Per playing deck (1-based), the time its current unbroken play was first seen.
    std::map<int, double> playingSince;
};

// What one frame tells about one deck.
struct DeckPlayState {
    bool shown = false;    // a catalog track is on the deck
    bool playing = false;  // the engine confirms it plays
};

// The choice after a frame whose decks (deck 1 first) are in `decks`, seen at `now`
// (seconds, monotonic). When no deck has played yet, the first deck that shows a track is
// reported (deck 1 when none does), without becoming the followed deck.
struct PlayingDeckPick {
    PlayingDeckChoice next;
    int deck = 1;
};
PlayingDeckPick choosePlayingDeck(const PlayingDeckChoice& choice,
                                  const std::vector<DeckPlayState>& decks, double now);

// Feeds the engine one frame and reports on the deck the rule picks. The note of a playing
// deck says that it is followed because it plays; other results are the engine's own.
// Switching decks never resets the engine.
DetectionResult followPlayingDeck(DetectionEngine& engine, PlayingDeckChoice& choice,
                                  const std::vector<DeckObservation>& observations, double now,
                                  const QString& softwareName);

}  // namespace zix
