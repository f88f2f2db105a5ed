/*
 * Keeps a deck's position as positionAtAnchor plus the time since anchor while playing, so nothing
 * needs updating on every tick. Load, play, pause and seek each re-anchor at now when they take
 * effect. elapsed clamps to [0, duration], and settle must be called regularly to stop the clock
 * at the track's end.
 */
#include "deck_state.h"

#include <algorithm>
#include <cmath>

namespace zix::simulator {

double DeckState::elapsed(double now) const {
    if (!loaded) {
        return 0;
    }
    // Example: positionAtAnchor 10, anchor 100, now 103.5 while playing gives 13.5.
    const double position = playing ? positionAtAnchor + (now - anchor) : positionAtAnchor;
    return std::clamp(position, 0.0, duration);
}

void DeckState::load(const QString& newTitle, const QString& newArtist, double newDuration,
                     double newBpm, double now) {
    title = newTitle;
    artist = newArtist;
    duration = newDuration;
    bpm = newBpm;
    loaded = true;
    playing = false;
    positionAtAnchor = 0;
    anchor = now;
}

void DeckState::play(double now) {
    if (!loaded || playing) {
        return;
    }
    // Playing from the end restarts the track from zero.
    if (positionAtAnchor >= duration) {
        positionAtAnchor = 0;
    }
    anchor = now;
    playing = true;
}

void DeckState::pause(double now) {
    // Folds the running time into positionAtAnchor before stopping. On a deck already paused, the
    // position stays the same.
    positionAtAnchor = elapsed(now);
    anchor = now;
    playing = false;
}

// Keeps the playing state; re-anchoring lets a running clock continue from the new position.
void DeckState::seek(double position, double now) {
    positionAtAnchor = std::clamp(position, 0.0, duration);
    anchor = now;
}

void DeckState::settle(double now) {
    if (playing && elapsed(now) >= duration) {
        pause(now);
    }
}

QString counterText(double seconds) {
    // 62.37 gives 623 tenths: minutes 1, seconds 2, tenths 3, so "01:02.3". The 1e-6 keeps values
    // like 2.9999… tenths from losing a tenth. Negative inputs show as zero.
    const qint64 tenths = qint64(std::floor(std::max(seconds, 0.0) * 10 + 1e-6));
    const qint64 minutes = tenths / 600;
    const qint64 wholeSeconds = (tenths / 10) % 60;
    return QStringLiteral("%1:%2.%3")
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(wholeSeconds, 2, 10, QLatin1Char('0'))
            .arg(tenths % 10);
}

QString remainingText(double seconds) {
    return QStringLiteral("-") + counterText(seconds);
}

}  // namespace zix::simulator
