#pragma once

#include "capture/audio/audio_block.h"

#include <pulse/sample.h>

namespace zix {

// How a block recorded in this PulseAudio sample format describes itself.
AudioStreamDescription describePulseFormat(const pa_sample_spec& spec);

// One block of interleaved samples as PulseAudio handed them over (one buffer for all
// channels).
AudioBlock pulseBlock(const pa_sample_spec& spec, QByteArray interleaved);

}  // namespace zix
