#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

namespace zix {

class AudioMonitor;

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
