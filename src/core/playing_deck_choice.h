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
// does another playing deck take over, the one that has played longest without a break. A
// frame that could not be read is no stop: the deck on air keeps the lead until it is seen
// stopped, or without its track for as long as the engine takes to call a deck paused. A
// deck whose counters run like a clock is on air too, though its title cannot be read: the
// page then shows no track rather than the one cued in the headphones.
struct PlayingDeckChoice {
    // The deck followed at the last frame; none until a deck has played.
    std::optional<int> followed;
    // Per playing deck (1-based), the time its current unbroken play was first seen.
    std::map<int, double> playingSince;
    // While the followed deck is not seen playing: since when, and since when it shows no
    // track (seconds, monotonic).
    std::optional<double> quietSince;
    std::optional<double> unreadSince;
    // Since when the engine has seen it stopped.
    std::optional<double> stoppedSince;
    // The last result that showed the followed deck playing, repeated while the lead is
    // held through frames that could not be read.
    std::optional<DetectionResult> lastPlaying;
    // The decks' counters followed as a clock whatever their titles read: a deck on air
    // whose title is cut or misread still runs, and keeps the lead from a cued deck.
    DetectionEngine counters;
};

// Seen stopped this long (two frames), the deck on air has stopped.
inline constexpr double stoppedLeadSeconds = 1;
// Without its track this long, the deck on air is taken to have stopped: the engine's
// motion hold.
inline constexpr double unreadLeadSeconds = 2.5;
// Not confirmed playing this long, whatever the frames showed, the deck on air has stopped:
// a misread frame and the three frames the engine then needs, with room for a late tick.
inline constexpr double quietLeadSeconds = 6;

// What one frame tells about one deck.
struct DeckPlayState {
    bool shown = false;    // a catalog track is on the deck
    bool playing = false;  // the engine confirms it plays
    bool settled = false;  // the engine has seen the track long enough to call it paused
    bool running = false;  // its counters run like a clock, whatever its title reads
};

// The choice after a frame whose decks (deck 1 first) are in `decks`, seen at `now`
// (seconds, monotonic). When no deck has played yet, the first deck that shows a track is
// reported (deck 1 when none does), without becoming the followed deck.
struct PlayingDeckPick {
    PlayingDeckChoice next;
    int deck = 1;
    // The deck on air keeps the lead though it was not seen playing in this frame.
    bool holding = false;
};
PlayingDeckPick choosePlayingDeck(const PlayingDeckChoice& choice,
                                  const std::vector<DeckPlayState>& decks, double now);

// Feeds the engine one frame and reports on the deck the rule picks. The note of a playing
// deck says that it is followed because it plays; other results are the engine's own, but
// while the deck on air holds the lead through a frame that shows no track, or its own
// track not yet confirmed again, its last playing result stands. Switching decks never
// resets the engine.
DetectionResult followPlayingDeck(DetectionEngine& engine, PlayingDeckChoice& choice,
                                  const std::vector<DeckObservation>& observations, double now,
                                  const QString& softwareName);

}  // namespace zix
