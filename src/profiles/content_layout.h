#pragma once

#include "core/catalog_matcher.h"
#include "core/ocr_line.h"
#include "profiles/preflight.h"

#include <QString>
#include <QTime>

#include <optional>
#include <set>
#include <vector>

namespace zix {

// Deck regions found from what a whole window shows rather than from a fixed grid.
namespace ContentLayout {

// One region per deck, deck 1 first, from the lines read over the whole window: lines that
// show a catalog track (on one line, or title and artist stacked) together with the
// running counters close to them make a deck; decks are numbered left to right, the upper
// row first. Tables, counters far from every track and plain counters that show
// `timeOfDay` (hours and minutes) never belong to a deck. Each region holds its deck's text
// with a margin and reaches the window's edge when the text nearly does. Nothing when the
// window does not show exactly `deckCount` decks (two decks: one deck and an empty half).
std::optional<DeckLayout> fromWindowLines(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher, int deckCount,
                                          double windowWidth, double windowHeight,
                                          std::optional<QTime> timeOfDay = std::nullopt);

// The decks the window shows: their regions (as fromWindowLines) and the catalog track each
// one shows, nothing for a deck found empty.
struct WindowDecks {
    DeckLayout regions;
    std::vector<std::optional<QString>> trackIds;  // deck 1 first
};
std::optional<WindowDecks> decksFromWindowLines(const std::vector<OCRLine>& lines,
                                                const CatalogMatcher& matcher, int deckCount,
                                                double windowWidth, double windowHeight,
                                                std::optional<QTime> timeOfDay = std::nullopt);

// The decks (numbered from 1) whose reading the window's decks contradict: the deck reads a
// track that the window shows on another deck only, or the window shows another track on
// that deck. `readTrackIds` holds what each region read, deck 1 first; nothing read contradicts
// nothing.
std::set<int> contradictedDecks(const std::vector<std::optional<QString>>& readTrackIds,
                                const WindowDecks& window);

}  // namespace ContentLayout

}  // namespace zix
