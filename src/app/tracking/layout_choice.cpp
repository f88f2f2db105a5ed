#include "app/tracking/layout_choice.h"

namespace zix {

int layoutScore(const std::set<int>& ready, FollowMode followed) {
    const int size = static_cast<int>(ready.size());
    const std::optional<int> deck = namedDeck(followed);
    if (!deck) {
        return size;
    }
    return size + (ready.count(*deck) ? 10 : 0);
}

bool leavesFollowedUnread(const std::set<int>& ready, FollowMode followed, int deckCount) {
    if (followed == FollowMode::master) {
        return static_cast<int>(ready.size()) < deckCount;
    }
    if (followed == FollowMode::playing) {
        return ready.empty();
    }
    return !ready.count(rawValue(followed));
}

std::set<int> agreeingReadyDecks(const std::vector<DeckObservation>& observations,
                                 const DeckLayout& layout,
                                 const std::optional<ContentLayout::WindowDecks>& windowDecks) {
    std::set<int> ready = CalibrationAudit::readyDecks(observations, layout);
    if (!windowDecks || ready.empty()) {
        return ready;
    }
    std::vector<std::optional<QString>> trackIds;
    for (const DeckObservation& observation : observations) {
        trackIds.push_back(observation.track ? std::optional<QString>(observation.track->id)
                                             : std::nullopt);
    }
    for (int deck : ContentLayout::contradictedDecks(trackIds, *windowDecks)) {
        ready.erase(deck);
    }
    return ready;
}

}  // namespace zix
