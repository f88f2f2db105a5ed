#include "core/playing_deck_choice.h"

namespace zix {

PlayingDeckPick choosePlayingDeck(const PlayingDeckChoice& choice,
                                  const std::vector<DeckPlayState>& decks, double now) {
    PlayingDeckPick pick;
    const int deckCount = static_cast<int>(decks.size());
    const auto stateOf = [&](int deck) { return decks[static_cast<size_t>(deck - 1)]; };

    // Unbroken play: a deck keeps the time it started while it plays, and loses it on stop.
    for (int deck = 1; deck <= deckCount; ++deck) {
        if (!stateOf(deck).playing) {
            continue;
        }
        const auto since = choice.playingSince.find(deck);
        pick.next.playingSince[deck] = since != choice.playingSince.end() ? since->second : now;
    }

    // A followed deck that no longer exists (fewer decks now) is forgotten.
    std::optional<int> followed = choice.followed;
    if (followed && (*followed < 1 || *followed > deckCount)) {
        followed.reset();
    }
    if (followed && stateOf(*followed).playing) {
        pick.next.followed = followed;
        pick.deck = *followed;
        return pick;
    }

    // The longest unbroken play takes over; on a tie the lower deck number.
    std::optional<int> longest;
    for (const auto& [deck, since] : pick.next.playingSince) {
        if (!longest || since < pick.next.playingSince.at(*longest)) {
            longest = deck;
        }
    }
    if (longest) {
        pick.next.followed = longest;
        pick.deck = *longest;
        return pick;
    }

    // Nothing plays: the last followed deck, else the first that shows a track.
    pick.next.followed = followed;
    if (followed) {
        pick.deck = *followed;
        return pick;
    }
    for (int deck = 1; deck <= deckCount; ++deck) {
        if (stateOf(deck).shown) {
            pick.deck = deck;
            return pick;
        }
    }
    return pick;
}

DetectionResult followPlayingDeck(DetectionEngine& engine, PlayingDeckChoice& choice,
                                  const std::vector<DeckObservation>& observations, double now,
                                  const QString& softwareName) {
    // Every deck's memory is refreshed whatever the mode; the deck1 result is not used.
    engine.update(observations, FollowMode::deck1, now, softwareName);
    std::vector<DeckPlayState> decks;
    decks.reserve(observations.size());
    for (size_t i = 0; i < observations.size(); ++i) {
        decks.push_back({observations[i].track.has_value(),
                         engine.isPlaying(static_cast<int>(i) + 1, now)});
    }
    PlayingDeckPick pick = choosePlayingDeck(choice, decks, now);
    choice = std::move(pick.next);

    DetectionResult result =
            engine.report(observations, followModeFromRaw(pick.deck).value_or(FollowMode::playing),
                          now, softwareName);
    if (result.status == QLatin1String("playing")) {
        result.note = softwareName + QStringLiteral(u" \u00B7 platine ") +
                      QString::number(pick.deck) +
                      QStringLiteral(
                              u" en lecture \u00B7 suivi automatique de la platine en "
                              u"lecture.");
    }
    return result;
}

}  // namespace zix
