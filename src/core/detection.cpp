/*
 * Keeps a memory for each deck across frames and decides from it whether the followed deck is
 * playing. Each update first refreshes the memory of every observed deck through `remember`, keyed
 * by 1-based deck number, and then `report` picks the followed deck by the MASTER flag or by the
 * named mode and reads its memory through `isPlaying`. A deck plays once it has shown one track in
 * three recent frames in a row and a counter has moved the same way in two consecutive comparisons
 * within the last 2.5 seconds. Losing the track erases the deck's memory, so motion has to build
 * up again from scratch.
 */
#include "core/detection.h"

#include <algorithm>
#include <cmath>

namespace zix {
namespace {

constexpr double recentSeconds = 4;        // longest gap between updates of one track
constexpr double motionHoldSeconds = 2.5;  // how long one confirmation keeps a deck playing
constexpr double stillBelow = 0.1;         // smaller changes are reading noise
constexpr double seekBeyond = 5;           // larger changes are seeks or misreadings
constexpr double stepSlack = 1.5;          // allowed excess over the elapsed time

// Gives +1 or -1 for a change from 0.1 to `limit` seconds inclusive, and 0 for noise, seeks or
// NaN. For example, with a limit of 2.5, a change of -1.0 gives -1 and a change of 6.0 gives 0.
int directionOf(double change, double limit) {
    const double size = std::fabs(change);
    if (!(size >= stillBelow && size <= limit)) {
        return 0;  // also for a NaN change
    }
    return change > 0 ? 1 : -1;
}

// Needs a settled deck and a confirmed motion no more than 2.5 seconds before `now`.
bool playingAt(const DetectionEngine::Previous& deck, double now) {
    return deck.stable >= 3 && now - deck.motionAt <= motionHoldSeconds;
}

// Refreshes the memory of one deck.
void remember(std::map<int, DetectionEngine::Previous>& previous, int deck,
              const DeckObservation& observation, double now) {
    if (!observation.track) {
        previous.erase(deck);
        return;
    }
    const auto found = previous.find(deck);
    const DetectionEngine::Previous* last = found == previous.end() ? nullptr : &found->second;
    const std::vector<double>& clocks = observation.clocks;
    const bool same = last != nullptr && last->id == observation.track->id;
    // A non-finite time cannot be compared with anything: the deck starts over.
    const bool recent =
            last != nullptr && std::isfinite(now - last->at) && now - last->at <= recentSeconds;
    // Counters are compared index by index only when the track, the recency and the number of
    // counters all match; otherwise every direction and streak starts again at zero.
    const bool comparable = same && recent && last->clocks.size() == clocks.size();

    DetectionEngine::Previous next;
    next.id = observation.track->id;
    next.clocks = clocks;
    next.at = now;
    next.direction.assign(clocks.size(), 0);
    next.streak.assign(clocks.size(), 0);
    bool moving = false;
    if (comparable) {
        // The largest allowed step is the elapsed time plus 1.5 s, capped at 5 s. After 1 s the
        // limit is 2.5, so a counter that jumps 3 s reads as no motion.
        const double limit = std::min(now - last->at + stepSlack, seekBeyond);
        for (std::size_t j = 0; j < clocks.size(); ++j) {
            const int direction = directionOf(clocks[j] - last->clocks[j], limit);
            next.direction[j] = direction;
            if (direction == 0) {
                continue;
            }
            const bool continued = j < last->direction.size() && j < last->streak.size() &&
                                   last->direction[j] == direction;
            // Repeating the last direction lengthens the streak. Motion counts only from a streak
            // of 2, so a single stray change never starts playback.
            next.streak[j] = continued ? last->streak[j] + 1 : 1;
            moving = moving || next.streak[j] > 1;
        }
    }
    if (moving) {
        next.motionAt = now;
    } else if (same && recent) {
        next.motionAt = last->motionAt;
    } else {
        // This puts the last motion far outside the 2.5 s hold, so a new or restarted deck is not
        // playing.
        next.motionAt = -1000;
    }
    // The count restarts at 1 when the track changes or the last update is over 4 s old.
    next.stable = same && recent ? last->stable + 1 : 1;
    previous[deck] = std::move(next);
}

DetectionResult result(QString status, std::optional<QString> trackId, std::optional<int> deck,
                       QString note) {
    return DetectionResult{std::move(status), std::move(trackId), deck, std::move(note)};
}

}  // namespace

std::optional<FollowMode> followModeFromRaw(int rawValue) {
    if (rawValue < 0 || rawValue > 4) {
        return std::nullopt;
    }
    return static_cast<FollowMode>(rawValue);
}

std::optional<int> namedDeck(FollowMode mode) {
    if (mode == FollowMode::master || mode == FollowMode::playing) {
        return std::nullopt;
    }
    return rawValue(mode);
}

DetectionResult DetectionEngine::update(const std::vector<DeckObservation>& observations,
                                        FollowMode mode, double now, const QString& softwareName) {
    for (std::size_t i = 0; i < observations.size(); ++i) {
        remember(previous, static_cast<int>(i) + 1, observations[i], now);
    }
    return report(observations, mode, now, softwareName);
}

bool DetectionEngine::isPlaying(int deck, double now) const {
    const auto found = previous.find(deck);
    return found != previous.end() && playingAt(found->second, now);
}

bool DetectionEngine::isSettled(int deck) const {
    const auto found = previous.find(deck);
    return found != previous.end() && found->second.stable >= 3;
}

DetectionResult DetectionEngine::report(const std::vector<DeckObservation>& observations,
                                        FollowMode mode, double now,
                                        const QString& softwareName) const {
    std::size_t followed = 0;
    const bool byMaster = mode == FollowMode::master;
    if (byMaster) {
        std::vector<std::size_t> masters;
        for (std::size_t i = 0; i < observations.size(); ++i) {
            if (observations[i].master) {
                masters.push_back(i);
            }
        }
        // With no MASTER flag or with several, the result is "ambiguous" and no deck is guessed.
        if (masters.size() != 1) {
            return result(
                    QStringLiteral("ambiguous"), std::nullopt, std::nullopt,
                    QStringLiteral(u"MASTER non confirmé. Choisissez explicitement la platine "
                                   u"suivie."));
        }
        followed = masters.front();
    } else if (const std::optional<int> named = namedDeck(mode)) {
        followed = static_cast<std::size_t>(*named - 1);
    } else {
        // An index past the end makes the check below report "unavailable"; a named deck beyond
        // the observations ends up there as well.
        followed = observations.size();  // the playing deck is the caller's choice
    }
    if (followed >= observations.size()) {
        return result(QStringLiteral("unavailable"), std::nullopt, std::nullopt,
                      QStringLiteral(u"La zone de cette platine n\u2019est pas disponible."));
    }

    const int deck = static_cast<int>(followed) + 1;
    const DeckObservation& observation = observations[followed];
    if (!observation.track) {
        return result(QStringLiteral("reading"), std::nullopt, deck,
                      QStringLiteral(u"Titre/artiste non confirmés. Importez le titre ou "
                                     u"recalibrez la zone."));
    }
    // Reads the memory as the last `update` left it, so calling `report` alone reflects that
    // update.
    if (isPlaying(deck, now)) {
        const QString chosenBy = byMaster ? QStringLiteral(u" \u00B7 MASTER de synchronisation")
                                          : QStringLiteral(u" \u00B7 choix DJ");
        return result(QStringLiteral("playing"), observation.track->id, deck,
                      softwareName + QStringLiteral(u" \u00B7 platine ") + QString::number(deck) +
                              QStringLiteral(" en lecture") + chosenBy + QLatin1Char('.'));
    }
    return result(QStringLiteral("paused"), std::nullopt, deck,
                  QStringLiteral("Platine ") + QString::number(deck) +
                          QStringLiteral(u" : lecture non confirmée ou en pause."));
}

}  // namespace zix
