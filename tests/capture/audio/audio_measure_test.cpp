/*
 * Tests measureAudio, which turns an AudioBlock into an optional AudioLevel holding rms, peak,
 * sample rate and observation time, and returns no level for any block it does not support. It
 * also tests the buffer-list size model behind the 255-buffer bound, AudioLevel's decibel
 * conversion and signal threshold, and AudioThrottle's quarter-second gate. Sample bytes are
 * written with Qt's explicit endian helpers, so the flags in the stream description, not the
 * host's byte order, decide whether a block is measured.
 */
#include "capture/audio/audio_measure.h"
#include "capture/audio/audio_throttle.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zix {
namespace {

using namespace std::chrono_literals;

// Little-endian 32-bit float at 44100 Hz; the cases derive their unsupported variants from this
// and int16() by changing a single field.
AudioStreamDescription float32() {
    return {AudioFormatId::linearPCM, true, false, false, 32, 44100};
}

AudioStreamDescription int16() {
    return {AudioFormatId::linearPCM, false, true, false, 16, 48000};
}

// Writes each sample as two bytes in the requested order; big-endian bytes are only used with
// descriptions that flag big-endian.
QByteArray int16Samples(std::initializer_list<qint16> samples, bool bigEndian = false) {
    QByteArray data;
    for (qint16 s : samples) {
        char bytes[2];
        if (bigEndian)
            qToBigEndian(s, bytes);
        else
            qToLittleEndian(s, bytes);
        data.append(bytes, 2);
    }
    return data;
}

QByteArray floatSamples(std::initializer_list<float> samples, bool bigEndian = false) {
    QByteArray data;
    for (float s : samples) {
        char bytes[4];
        if (bigEndian)
            qToBigEndian(s, bytes);
        else
            qToLittleEndian(s, bytes);
        data.append(bytes, 4);
    }
    return data;
}

// The first field marks the data as ready; the data-not-ready case clears it afterwards.
AudioBlock blockOf(AudioStreamDescription format, std::vector<QByteArray> buffers) {
    return AudioBlock{true, format, std::move(buffers)};
}

// An empty rms means measureAudio must return no level at all; peak is only compared when a level
// exists.
struct MeasureCase {
    const char* name;
    AudioBlock block;
    std::optional<double> rms;  // none: no level
    double peak = 0;
};

std::vector<MeasureCase> measureCases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    AudioStreamDescription int24 = int16();
    int24.bitsPerChannel = 24;
    AudioStreamDescription floatBigEndian = float32();
    floatBigEndian.isBigEndian = true;
    AudioStreamDescription int16BigEndian = int16();
    int16BigEndian.isBigEndian = true;
    AudioStreamDescription int32 = int16();
    int32.bitsPerChannel = 32;
    AudioStreamDescription unsigned16 = int16();
    unsigned16.isSignedInteger = false;
    AudioStreamDescription compressed = float32();
    compressed.formatId = AudioFormatId::other;
    // Built from a valid block and then altered, so readiness or the format is the only thing that
    // differs.
    AudioBlock notReady = blockOf(int16(), {int16Samples({16384})});
    notReady.dataReady = false;
    AudioBlock noFormat = blockOf(int16(), {int16Samples({16384})});
    noFormat.format.reset();

    return {
            {"int16 half scale", blockOf(int16(), {int16Samples({16384, 16384, 16384, 16384})}),
             0.5, 0.5},
            {"int16 silence", blockOf(int16(), {int16Samples({0, 0, 0, 0})}), 0.0, 0.0},
            {"int16 negative full scale", blockOf(int16(), {int16Samples({-32768, 0})}),
             std::sqrt(0.5), 1.0},
            {"int16 odd byte count drops the last byte",
             blockOf(int16(), {int16Samples({16384}) + QByteArray(1, '\x7f')}), 0.5, 0.5},
            {"float finite samples only",
             blockOf(float32(), {floatSamples({0.5f, nan, -0.5f, inf, -inf, 0.5f})}), 0.5, 0.5},
            {"float only NaN and infinities", blockOf(float32(), {floatSamples({nan, inf, -inf})}),
             std::nullopt},
            {"float channels pooled",
             blockOf(float32(), {floatSamples({0.8f, -0.8f}), floatSamples({0.0f, 0.0f})}),
             std::sqrt(0.32), 0.8f},
            {"buffer without data skipped",
             blockOf(float32(), {QByteArray(), floatSamples({0.25f, -0.25f})}), 0.25, 0.25},
            {"24-bit", blockOf(int24, {QByteArray(6, '\x40')}), std::nullopt},
            {"float big-endian", blockOf(floatBigEndian, {floatSamples({0.5f}, true)}),
             std::nullopt},
            {"int16 big-endian", blockOf(int16BigEndian, {int16Samples({16384}, true)}),
             std::nullopt},
            {"32-bit integer", blockOf(int32, {QByteArray(8, '\x10')}), std::nullopt},
            {"16-bit unsigned", blockOf(unsigned16, {int16Samples({16384})}), std::nullopt},
            {"not linear PCM", blockOf(compressed, {floatSamples({0.5f})}), std::nullopt},
            {"data not ready", notReady, std::nullopt},
            {"no format description", noFormat, std::nullopt},
            {"no buffers", blockOf(int16(), {}), std::nullopt},
            {"only empty buffers", blockOf(int16(), {QByteArray(), QByteArray("")}), std::nullopt},
            {"255 buffers fit the list bound",
             blockOf(int16(), std::vector<QByteArray>(255, int16Samples({16384}))), 0.5, 0.5},
            {"256 buffers exceed the list bound",
             blockOf(int16(), std::vector<QByteArray>(256, int16Samples({16384}))), std::nullopt},
    };
}

TEST(MeasureAudio, MeasuresOnlySupportedBlocks) {
    // A fixed instant is passed so that observedAt can be compared exactly.
    const auto at = std::chrono::system_clock::time_point(1700000000s);
    for (const MeasureCase& c : measureCases()) {
        SCOPED_TRACE(c.name);
        const std::optional<AudioLevel> level = measureAudio(c.block, at);
        ASSERT_EQ(level.has_value(), c.rms.has_value());
        if (!level)
            continue;
        EXPECT_NEAR(level->rms, *c.rms, 1e-6);
        EXPECT_NEAR(level->peak, c.peak, 1e-6);
        EXPECT_EQ(level->sampleRate, c.block.format->sampleRate);
        EXPECT_EQ(level->observedAt, at);
    }
}

TEST(MeasureAudio, HalfScaleIsAboutMinusSixDecibels) {
    // Called without a time, so observedAt comes from the system clock, checked below.
    // 20·log10(0.5) ≈ -6.0206.
    const auto level = measureAudio(blockOf(int16(), {int16Samples({16384, 16384})}));
    ASSERT_TRUE(level);
    EXPECT_NEAR(level->decibels(), -6.0206, 0.0001);
    EXPECT_TRUE(level->hasSignal());
    const auto stamp = std::chrono::system_clock::now() - level->observedAt;
    EXPECT_LT(std::chrono::abs(stamp), 5s);  // measured "now"
}

// The model is 24 bytes for zero or one buffer plus 16 per extra buffer: 24 + 16·254 = 4088 for
// 255. Buffer 256 brings it to 4104, above maximumBufferListBytes, which is why the 256-buffer
// measure case returns no level.
TEST(MeasureAudio, BufferListSizeModel) {
    EXPECT_EQ(audioBufferListBytes(0), 24u);
    EXPECT_EQ(audioBufferListBytes(1), 24u);
    EXPECT_EQ(audioBufferListBytes(2), 40u);
    EXPECT_EQ(audioBufferListBytes(255), 4088u);
    EXPECT_GT(audioBufferListBytes(256), maximumBufferListBytes);
}

// Decibels are floored at -120, so rms 1e-9, which is -180 dB, reads -120. Signal starts above -55
// dB: 0.0017 (-55.39 dB) is silence and 0.00178 (-54.99 dB) is signal.
TEST(AudioLevel, DecibelsAndSignalThreshold) {
    struct Case {
        double rms;
        double decibels;
        bool hasSignal;
    };
    const Case cases[] = {
            {0.0, -120, false},      {1e-9, -120, false}, {0.0017, -55.39, false},
            {0.00178, -54.99, true}, {0.5, -6.02, true},  {1.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rms);
        const AudioLevel level{c.rms, c.rms, 44100, {}};
        EXPECT_NEAR(level.decibels(), c.decibels, 0.01);
        EXPECT_EQ(level.hasSignal(), c.hasSignal);
    }
    // At the threshold itself: -55 dB exactly is silence, a hair above it is signal.
    const double threshold = std::pow(10.0, -55.0 / 20);
    // 10^(-55/20) converts back to exactly -55.0, and that is not signal, so the comparison is
    // strict.
    const AudioLevel atThreshold{threshold, 0, 44100, {}};
    ASSERT_EQ(atThreshold.decibels(), -55.0);
    EXPECT_FALSE(atThreshold.hasSignal());
    const AudioLevel justAbove{threshold * 1.000001, 0, 44100, {}};
    EXPECT_GT(justAbove.decibels(), -55.0);
    EXPECT_TRUE(justAbove.hasSignal());
}

// The gate is measured from the last admitted report, not the last call: after 250 ms, 400 ms is
// only 150 ms later and is refused, while 600 ms is 350 ms later and passes. Both arguments get
// the same instant here.
TEST(AudioThrottle, ReportsAtMostEveryQuarterSecond) {
    const auto t0 = std::chrono::system_clock::time_point(1700000000s);
    AudioThrottle throttle;
    EXPECT_TRUE(throttle.admit(t0, t0));  // the first level always goes
    EXPECT_FALSE(throttle.admit(t0 + 100ms, t0 + 100ms));
    EXPECT_FALSE(throttle.admit(t0 + 249ms, t0 + 249ms));
    EXPECT_TRUE(throttle.admit(t0 + 250ms, t0 + 250ms));  // measured from the last report
    EXPECT_FALSE(throttle.admit(t0 + 400ms, t0 + 400ms));
    EXPECT_TRUE(throttle.admit(t0 + 600ms, t0 + 600ms));
    EXPECT_EQ(throttle.lastReport, t0 + 600ms);
    // A clock set back does not open the gate early.
    EXPECT_FALSE(throttle.admit(t0, t0));
}

}  // namespace
}  // namespace zix
