/*
 * Converts RMS to dBFS, flooring at 1e-6 (-120 dB); anything above -55 dB counts as signal.
 */
#include "capture/audio/audio_level.h"

#include <algorithm>
#include <cmath>

namespace zix {

double AudioLevel::decibels() const {
    return 20 * std::log10(std::max(rms, 0.000001));
}

bool AudioLevel::hasSignal() const {
    return decibels() > -55;
}

}  // namespace zix
