#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace zix {

class AudioMonitor;

// The sound check's meter runs from this level (empty) to 0 dBFS (full).
inline constexpr double audioMeterFloor = -60;

// The meter's position for a level in dBFS: whole decibels, held between the floor and 0.
inline int audioMeterValue(double decibels) {
    return static_cast<int>(std::lround(std::clamp(decibels, audioMeterFloor, 0.0)));
}

// What the sound check owns.
struct AudioState {
    std::unique_ptr<AudioMonitor> audioMonitor;
    bool audioStarted = false;
    std::optional<qint64> lastAudioAt;  // wall-clock ms of the last level
    std::optional<bool> lastAudioHasSignal;

    AudioState();
    ~AudioState();
    AudioState(const AudioState&) = delete;
    AudioState& operator=(const AudioState&) = delete;
};

}  // namespace zix
