#include "app/tracking/layout_choice.h"

namespace zix {

int layoutScore(const std::set<int>& ready, FollowMode followed) {
    const int size = static_cast<int>(ready.size());
    if (followed == FollowMode::master) {
        return size;
    }
    return size + (ready.count(rawValue(followed)) ? 10 : 0);
}

bool leavesFollowedUnread(const std::set<int>& ready, FollowMode followed, int deckCount) {
    if (followed == FollowMode::master) {
        return static_cast<int>(ready.size()) < deckCount;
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
