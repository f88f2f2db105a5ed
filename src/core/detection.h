#pragma once

#include "core/deck_observation.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zix {

// Which deck a result is about; the raw values are stable. `playing` is the panel's choice
// of whichever deck plays (core/playing_deck_choice.h): the engine itself follows MASTER or
// a named deck.
enum class FollowMode { master = 0, deck1 = 1, deck2 = 2, deck3 = 3, deck4 = 4, playing = 5 };

// MASTER and the decks (0 to 4): the values that signals and stored choices carry.
std::optional<FollowMode> followModeFromRaw(int rawValue);
inline int rawValue(FollowMode mode) {
    return static_cast<int>(mode);
}
// The deck a mode names (1 to 4); none for MASTER and the playing deck, found per frame.
std::optional<int> namedDeck(FollowMode mode);

struct DetectionResult {
    QString status;  // "playing", "paused", "reading", "ambiguous", "unavailable" (or "idle")
    std::optional<QString> trackId;
    std::optional<int> deck;
    QString note;

    friend bool operator==(const DetectionResult&, const DetectionResult&) = default;
};

// Confirms playback when a deck's counters keep moving like a clock.
class DetectionEngine {
public:
    struct Previous {
        QString id;
        std::vector<double> clocks;
        double at = 0;
        double motionAt = -1000;
        int stable = 0;
        std::vector<int> direction;
        std::vector<int> streak;
    };

    // Deck number (1-based) to what was remembered at its last update.
    std::map<int, Previous> previous;

    void reset() {
        previous.clear();
        ++resets_;
    }
    // How many times the engine was reset: what was read for it before is void.
    quint64 resets() const { return resets_; }
    DetectionResult update(const std::vector<DeckObservation>& observations, FollowMode mode,
                           double now, const QString& softwareName = QStringLiteral("Rekordbox"));

    // Read-only questions on the memory as the last update left it.
    // Whether the deck (1-based) reads as playing at `now`.
    bool isPlaying(int deck, double now) const;
    // Whether the deck (1-based) has shown its track in enough frames for the engine to call
    // it playing or paused.
    bool isSettled(int deck) const;
    // The result `update` gave for these observations, had it followed `mode`.
    DetectionResult report(const std::vector<DeckObservation>& observations, FollowMode mode,
                           double now, const QString& softwareName) const;

private:
    quint64 resets_ = 0;
};

}  // namespace zix
