/*
 * Judges deck layouts from their readings. Ready decks are sets of deck numbers counted from 1,
 * while observation vectors are indexed from 0 in region order, so deck d is observations[d - 1].
 * Scores rank layouts; the other checks say whether the followed deck is still unread and whether
 * a region-by-region reading confirms a whole-window one.
 */
#include "app/tracking/layout_choice.h"

#include <algorithm>

namespace zix {

int layoutScore(const std::set<int>& ready, FollowMode followed) {
    const int size = static_cast<int>(ready.size());
    const std::optional<int> deck = namedDeck(followed);
    if (!deck) {
        return size;
    }
    // With deck 2 followed, ready {1, 3} scores 2 and ready {2} scores 11, so the followed deck
    // outweighs up to nine other decks.
    return size + (ready.count(*deck) ? 10 : 0);
}

bool leavesFollowedUnread(const std::set<int>& ready, FollowMode followed, int deckCount,
                          const std::set<int>& shown) {
    if (followed == FollowMode::master) {
        // Read fully only when the ready count reaches deckCount.
        return static_cast<int>(ready.size()) < deckCount;
    }
    if (followed == FollowMode::playing) {
        // std::includes relies on both sets being sorted; with `shown` empty, only an empty
        // `ready` counts as unread.
        return ready.empty() ||
               !std::includes(ready.begin(), ready.end(), shown.begin(), shown.end());
    }
    return !ready.count(rawValue(followed));
}

std::set<int> decksWithCounters(const std::vector<DeckObservation>& observations) {
    std::set<int> decks;
    for (size_t index = 0; index < observations.size(); ++index) {
        if (!observations[index].clocks.empty()) {
            // Index 0 is deck 1.
            decks.insert(static_cast<int>(index) + 1);
        }
    }
    return decks;
}

std::set<int> agreeingReadyDecks(const std::vector<DeckObservation>& observations,
                                 const DeckLayout& layout,
                                 const std::optional<ContentLayout::WindowDecks>& windowDecks) {
    std::set<int> ready = CalibrationAudit::readyDecks(observations, layout);
    // Without the window's decks, or with nothing ready, there is nothing to contradict.
    if (!windowDecks || ready.empty()) {
        return ready;
    }
    std::vector<std::optional<QString>> trackIds;
    for (const DeckObservation& observation : observations) {
        // One entry per observation in region order, nullopt where no track was read.
        trackIds.push_back(observation.track ? std::optional<QString>(observation.track->id)
                                             : std::nullopt);
    }
    for (int deck : ContentLayout::contradictedDecks(trackIds, *windowDecks)) {
        ready.erase(deck);
    }
    return ready;
}

bool confirmsWindowReading(const std::set<int>& windowReady,
                           const std::vector<DeckObservation>& windowObservations,
                           const std::set<int>& regionReady,
                           const std::vector<DeckObservation>& regionObservations,
                           FollowMode followed) {
    const auto trackOf = [](const std::vector<DeckObservation>& observations,
                            int deck) -> std::optional<QString> {
        const auto index = static_cast<size_t>(deck - 1);
        // Checking deck < 1 first matters: deck 0 would wrap the size_t index to its largest
        // value.
        if (deck < 1 || index >= observations.size() || !observations[index].track) {
            return std::nullopt;
        }
        return observations[index].track->id;
    };
    const auto confirmed = [&](int deck) {
        // Two readings that both show no track count as the same track.
        return windowReady.count(deck) && regionReady.count(deck) &&
               trackOf(windowObservations, deck) == trackOf(regionObservations, deck);
    };
    // A named deck that the window found ready decides alone; otherwise every deck the window
    // found ready must be confirmed, and an empty set confirms trivially.
    if (const std::optional<int> deck = namedDeck(followed); deck && windowReady.count(*deck)) {
        return confirmed(*deck);
    }
    return std::all_of(windowReady.begin(), windowReady.end(), confirmed);
}

}  // namespace zix
