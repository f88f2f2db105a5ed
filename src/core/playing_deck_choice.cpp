#include "core/playing_deck_choice.h"

#include <algorithm>

namespace zix {

namespace {

// On air for the lead: confirmed playing with its track, or its counters running like a
// clock though its title cannot be read (cut, misread): such a deck is no cue.
bool onAir(const DeckPlayState& state) {
    return state.playing || state.running;
}

// Whether the followed deck, not seen playing in this frame, keeps the lead; notes in
// `next` since when it is quiet and unread.
bool holdsTheLead(const PlayingDeckChoice& choice, const DeckPlayState& state, double now,
                  PlayingDeckChoice& next) {
    if (state.shown && state.settled) {
        // Seen stopped, as the engine calls a deck paused: in two frames at least, since a
        // seek stops the counters' clock for one.
        const double stoppedSince = choice.stoppedSince.value_or(now);
        if (!(now - stoppedSince < stoppedLeadSeconds)) {
            return false;
        }
        next.stoppedSince = stoppedSince;
    }
    const double quietSince = choice.quietSince.value_or(now);
    const std::optional<double> unreadSince =
            state.shown ? std::nullopt : std::optional<double>(choice.unreadSince.value_or(now));
    // Times that do not add up (a clock gone backwards, NaN) end the hold.
    const bool quietTooLong = !(now - quietSince < quietLeadSeconds);
    // Unread while its counters still ran counts from when they stopped.
    const bool unreadTooLong =
            unreadSince && !(now - std::max(*unreadSince, quietSince) < unreadLeadSeconds);
    if (quietTooLong || unreadTooLong) {
        return false;
    }
    next.quietSince = quietSince;
    next.unreadSince = unreadSince;
    return true;
}

}  // namespace

PlayingDeckPick choosePlayingDeck(const PlayingDeckChoice& choice,
                                  const std::vector<DeckPlayState>& decks, double now) {
    PlayingDeckPick pick;
    const int deckCount = static_cast<int>(decks.size());
    const auto stateOf = [&](int deck) { return decks[static_cast<size_t>(deck - 1)]; };

    // Unbroken play: a deck keeps the time it started while it plays, and loses it on stop.
    for (int deck = 1; deck <= deckCount; ++deck) {
        if (!onAir(stateOf(deck))) {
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
    if (followed && onAir(stateOf(*followed))) {
        pick.next.followed = followed;
        pick.deck = *followed;
        if (!stateOf(*followed).shown) {
            pick.next.unreadSince = choice.unreadSince.value_or(now);
        }
        return pick;
    }
    if (followed && holdsTheLead(choice, stateOf(*followed), now, pick.next)) {
        pick.next.followed = followed;
        pick.deck = *followed;
        pick.holding = true;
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
    // The counters alone, whatever the title reads: one stand-in track for every deck.
    std::vector<DeckObservation> counters = observations;
    for (DeckObservation& observation : counters) {
        observation.track = CatalogTrack{QStringLiteral("counters"), {}, {}};
    }
    choice.counters.update(counters, FollowMode::deck1, now, softwareName);
    std::vector<DeckPlayState> decks;
    decks.reserve(observations.size());
    for (size_t i = 0; i < observations.size(); ++i) {
        const int deck = static_cast<int>(i) + 1;
        decks.push_back({observations[i].track.has_value(), engine.isPlaying(deck, now),
                         engine.isSettled(deck), choice.counters.isPlaying(deck, now)});
    }
    PlayingDeckPick pick = choosePlayingDeck(choice, decks, now);
    const std::optional<DetectionResult> lastPlaying = std::move(choice.lastPlaying);
    DetectionEngine counterMemory = std::move(choice.counters);
    choice = std::move(pick.next);
    choice.counters = std::move(counterMemory);

    const DeckPlayState& picked = decks[static_cast<size_t>(pick.deck - 1)];
    if ((pick.holding || picked.running) && !picked.playing && lastPlaying &&
        lastPlaying->deck == pick.deck) {
        const DeckObservation& shown = observations[static_cast<size_t>(pick.deck - 1)];
        // Its own track still shown, or no track for less than the engine's motion hold;
        // never another track: a deck that now shows one reports it as the engine does.
        const bool misread = !shown.track &&
                             (!choice.unreadSince || now - *choice.unreadSince < unreadLeadSeconds);
        if (misread || (shown.track && shown.track->id == lastPlaying->trackId)) {
            choice.lastPlaying = lastPlaying;
            return *lastPlaying;
        }
    }
    DetectionResult result =
            engine.report(observations, followModeFromRaw(pick.deck).value_or(FollowMode::playing),
                          now, softwareName);
    if (result.status == QLatin1String("playing")) {
        result.note = softwareName + QStringLiteral(u" \u00B7 platine ") +
                      QString::number(pick.deck) +
                      QStringLiteral(
                              u" en lecture \u00B7 suivi automatique de la platine en "
                              u"lecture.");
        choice.lastPlaying = result;
    }
    return result;
}

}  // namespace zix
