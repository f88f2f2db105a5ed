/*
 * Checks that pulseBlock turns raw PulseAudio bytes of any sample format into a single-buffer
 * AudioBlock that carries the stream's rate, and that measureAudio gives a level only for
 * little-endian 32-bit float and 16-bit signed data. Each case holds eight samples, which is four
 * stereo frames, all at the same half-scale value, so any block that is measured has an RMS of
 * exactly 0.5.
 */
#include "capture/pulse/pulse_block_format.h"
#include "capture/audio/audio_measure.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace zix {
namespace {

TEST(PulseBlockFormat, OnlyLittleEndianFloatAndShortAreMeasured) {
    struct Case {
        pa_sample_format_t format;
        int bytesPerSample;
        bool measured;
    };
    const Case cases[] = {
            {PA_SAMPLE_FLOAT32LE, 4, true},  {PA_SAMPLE_S16LE, 2, true},
            {PA_SAMPLE_FLOAT32BE, 4, false}, {PA_SAMPLE_S16BE, 2, false},
            {PA_SAMPLE_S24LE, 3, false},     {PA_SAMPLE_S24_32LE, 4, false},
            {PA_SAMPLE_S32LE, 4, false},     {PA_SAMPLE_U8, 1, false},
            {PA_SAMPLE_ALAW, 1, false},      {PA_SAMPLE_ULAW, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pa_sample_format_to_string(c.format));
        const pa_sample_spec spec{c.format, 48000, 2};
        // Half scale in whichever of the two measured formats applies.
        QByteArray data(c.bytesPerSample * 8, '\0');
        for (int i = 0; i < 8; ++i) {
            // 16384 out of the signed 16-bit full scale of 32768 is 0.5, the same as the float
            // case. The unmeasured formats only get a nonzero first byte in each sample, which is
            // enough to show that data that is not silent still yields no level.
            if (c.format == PA_SAMPLE_FLOAT32LE)
                qToLittleEndian(0.5f, data.data() + 4 * i);
            else if (c.format == PA_SAMPLE_S16LE)
                qToLittleEndian<qint16>(16384, data.data() + 2 * i);
            else
                data[i * c.bytesPerSample] = 0x40;
        }
        const AudioBlock block = pulseBlock(spec, data);
        ASSERT_TRUE(block.format);
        EXPECT_EQ(block.format->sampleRate, 48000);
        EXPECT_EQ(block.buffers.size(), 1u);
        const auto level = measureAudio(block);
        ASSERT_EQ(level.has_value(), c.measured);
        if (level) {
            EXPECT_NEAR(level->rms, 0.5, 1e-6);
        }
    }
}

}  // namespace
}  // namespace zix
