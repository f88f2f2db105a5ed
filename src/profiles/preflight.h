#pragma once

#include "core/deck_observation.h"
#include "core/rect.h"

#include <set>
#include <vector>

namespace zix {

// One rectangle per deck, deck 1 first, normalised to the window image (origin lower-left).
using DeckLayout = std::vector<Rect>;

// Starting layouts, automatic candidates and the preflight of a layout. The layouts depend
// on the deck count only; decks 1 and 2 sit side by side, decks 3 and 4 below them.
namespace CalibrationAudit {

// The starting layout for 1 to 4 decks; empty otherwise.
DeckLayout presets(int deckCount);

// Bands A (shallow, at the top), B, C (deeper), then the presets; empty outside 1 to 4.
std::vector<DeckLayout> automaticCandidates(int deckCount);

// Deck numbers (from 1) whose region is valid and well separated from the others and whose
// observation carries a catalog track and only finite counters (at least one).
std::set<int> readyDecks(const std::vector<DeckObservation>& observations,
                         const DeckLayout& regions);

}  // namespace CalibrationAudit

}  // namespace zix
