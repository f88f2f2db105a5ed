#pragma once

#include <chrono>

namespace zix {

// One measurement of a block of samples, on the scale where full scale is 1.0.
struct AudioLevel {
    double rms = 0;
    double peak = 0;
    double sampleRate = 0;  // Hz, as the block's format states it
    std::chrono::system_clock::time_point observedAt;

    // Level in dBFS, floored at -120.
    double decibels() const;
    // Louder than -55 dBFS.
    bool hasSignal() const;

    friend bool operator==(const AudioLevel&, const AudioLevel&) = default;
};

}  // namespace zix
