/*
 * Pools every sample of a PCM block's channel buffers into one RMS and peak reading.
 * sampleFormatOf maps the stream description to one of two little-endian sample formats. The add
 * functions decode each buffer into a shared Accumulator, which keeps the sample count, the sum of
 * squares and the peak. measureAudio rejects blocks that are not ready, not linear PCM, or whose
 * buffer list falls outside the allowed size, then divides the pooled sum by the count.
 */
#include "capture/audio/audio_measure.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zix {

namespace {

enum class SampleFormat { float32, int16, unsupported };

SampleFormat sampleFormatOf(const AudioStreamDescription& format) {
    if (format.bitsPerChannel == 32 && format.isFloat && !format.isBigEndian)
        return SampleFormat::float32;
    if (format.bitsPerChannel == 16 && format.isSignedInteger && !format.isBigEndian)
        return SampleFormat::int16;
    return SampleFormat::unsupported;
}

struct Accumulator {
    long long count = 0;
    double sum = 0;
    double peak = 0;

    void add(double sample) {
        count += 1;
        sum += sample * sample;
        peak = std::max(peak, std::abs(sample));
    }
};

void addFloat32(const QByteArray& data, Accumulator& total) {
    const char* bytes = data.constData();
    // Trailing bytes short of a full sample are ignored; for example, 10 bytes give 2 float
    // samples.
    const qsizetype samples = data.size() / 4;
    for (qsizetype i = 0; i < samples; ++i) {
        const float sample = qFromLittleEndian<float>(bytes + 4 * i);
        if (std::isfinite(sample))
            total.add(sample);
    }
}

void addInt16(const QByteArray& data, Accumulator& total) {
    const char* bytes = data.constData();
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    const qsizetype samples = data.size() / 2;
    for (qsizetype i = 0; i < samples; ++i)
        total.add(qFromLittleEndian<qint16>(bytes + 2 * i) / 32768.0);
}

}  // namespace

std::optional<AudioLevel> measureAudio(const AudioBlock& block,
                                       std::chrono::system_clock::time_point observedAt) {
    if (!block.dataReady || !block.format || block.format->formatId != AudioFormatId::linearPCM)
        return std::nullopt;
    const std::size_t listBytes = audioBufferListBytes(block.buffers.size());
    // Buffer counts above 255 exceed the 4096-byte bound and are rejected. The lower bound always
    // holds, since even zero buffers give 24 bytes.
    if (listBytes < minimumBufferListBytes || listBytes > maximumBufferListBytes)
        return std::nullopt;

    // An unsupported sample format passes the checks above but counts no samples, so it ends in
    // nullopt at the count check.
    const SampleFormat sampleFormat = sampleFormatOf(*block.format);
    Accumulator total;
    for (const QByteArray& buffer : block.buffers) {
        if (buffer.isNull())
            continue;
        if (sampleFormat == SampleFormat::float32)
            addFloat32(buffer, total);
        else if (sampleFormat == SampleFormat::int16)
            addInt16(buffer, total);
    }
    if (total.count < 1)
        return std::nullopt;
    // The RMS is the square root of the mean square; for example, samples 0.5 and -0.5 give 0.5,
    // about -6 dBFS.
    return AudioLevel{std::sqrt(total.sum / total.count), total.peak, block.format->sampleRate,
                      observedAt};
}

std::optional<AudioLevel> measureAudio(const AudioBlock& block) {
    return measureAudio(block, std::chrono::system_clock::now());
}

}  // namespace zix
