#pragma once

#include "capture/audio/audio_block.h"
#include "capture/audio/audio_level.h"

#include <chrono>
#include <optional>

namespace zix {

// Measures one block of 32-bit float or signed 16-bit little-endian linear PCM: the RMS and
// peak of every counted sample of every channel buffer, pooled. Nothing for any other format,
// for a block that is not ready, or when no sample is counted. Non-finite float samples are
// skipped.
std::optional<AudioLevel> measureAudio(const AudioBlock& block,
                                       std::chrono::system_clock::time_point observedAt);
std::optional<AudioLevel> measureAudio(const AudioBlock& block);

}  // namespace zix
