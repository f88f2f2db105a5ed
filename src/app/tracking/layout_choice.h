#pragma once

#include "core/deck_observation.h"
#include "core/detection.h"
#include "profiles/content_layout.h"
#include "profiles/preflight.h"

#include <optional>
#include <set>
#include <vector>

namespace zix {

// For MASTER and the playing deck the number of ready decks; for a deck, 10 more when that
// deck is among them.
int layoutScore(const std::set<int>& ready, FollowMode followed);

// Whether the ready decks leave the followed deck unread: for MASTER any deck unread; for
// the playing deck no deck ready, or a deck known to show something (`shown`: a track or
// counters) unread, since any of them may be the one that plays.
bool leavesFollowedUnread(const std::set<int>& ready, FollowMode followed, int deckCount,
                          const std::set<int>& shown = {});

// The decks (from 1) whose observation shows counters, deck 1 first.
std::set<int> decksWithCounters(const std::vector<DeckObservation>& observations);

// The decks a layout reads well enough (one observation per region, deck 1 first), less
// those whose reading the decks the whole window shows contradict: a region that reaches
// another deck never counts as its own deck with that deck's track.
std::set<int> agreeingReadyDecks(const std::vector<DeckObservation>& observations,
                                 const DeckLayout& layout,
                                 const std::optional<ContentLayout::WindowDecks>& windowDecks);

// Whether a layout's reading region by region confirms what the whole window's lines made of
// it: the followed deck, when the lines found it ready (otherwise, and for MASTER and the
// playing deck, every deck the lines found ready, none when they found none), is ready in
// both readings and shows the same track. Observations and ready decks as
// agreeingReadyDecks gives them, deck 1 first.
bool confirmsWindowReading(const std::set<int>& windowReady,
                           const std::vector<DeckObservation>& windowObservations,
                           const std::set<int>& regionReady,
                           const std::vector<DeckObservation>& regionObservations,
                           FollowMode followed);

}  // namespace zix
