/*
 * Maps a PulseAudio sample spec onto the shared AudioStreamDescription, and wraps recorded bytes
 * as one interleaved buffer in an AudioBlock.
 */
#include "capture/pulse/pulse_block_format.h"

namespace zix {

namespace {

AudioStreamDescription pcm(bool isFloat, bool isSigned, bool bigEndian, int bits) {
    return {AudioFormatId::linearPCM, isFloat, isSigned, bigEndian, bits, 0};
}

}  // namespace

AudioStreamDescription describePulseFormat(const pa_sample_spec& spec) {
    AudioStreamDescription description;
    switch (spec.format) {
        case PA_SAMPLE_FLOAT32LE:
            description = pcm(true, false, false, 32);
            break;
        case PA_SAMPLE_FLOAT32BE:
            description = pcm(true, false, true, 32);
            break;
        case PA_SAMPLE_S16LE:
            description = pcm(false, true, false, 16);
            break;
        case PA_SAMPLE_S16BE:
            description = pcm(false, true, true, 16);
            break;
        case PA_SAMPLE_S32LE:
            description = pcm(false, true, false, 32);
            break;
        case PA_SAMPLE_S32BE:
            description = pcm(false, true, true, 32);
            break;
        // Packed 3-byte and padded 4-byte 24-bit samples both report 24 bits here, so the
        // description alone does not tell the two layouts apart.
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24_32LE:
            description = pcm(false, true, false, 24);
            break;
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32BE:
            description = pcm(false, true, true, 24);
            break;
        case PA_SAMPLE_U8:
            description = pcm(false, false, false, 8);
            break;
        default:  // a-law, µ-law and anything newer are not linear PCM
            // Only formatId is set; every other field keeps the default value of
            // AudioStreamDescription.
            description.formatId = AudioFormatId::other;
            break;
    }
    // The rate is copied in every case, non-PCM formats included.
    description.sampleRate = spec.rate;
    return description;
}

AudioBlock pulseBlock(const pa_sample_spec& spec, QByteArray interleaved) {
    return AudioBlock{true, describePulseFormat(spec), {std::move(interleaved)}};
}

}  // namespace zix
