/*
 * Benchmarks zix::measureAudio on synthetic sine blocks. sineBlock builds one interleaved stereo
 * block as little-endian 32-bit float or 16-bit integer PCM, and measureBlock builds it once and
 * then times repeated measurement of that same block. Each format runs at 882 frames (20 ms) and
 * at 44,100 frames (one second).
 */
#include "capture/audio/audio_measure.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// One 20 ms block of interleaved stereo at 44,100 Hz, as the PulseAudio source hands it over.
zix::AudioBlock sineBlock(bool isFloat, int frames) {
    const int samples = 2 * frames;
    QByteArray data(samples * (isFloat ? 4 : 2), '\0');
    for (int i = 0; i < samples; ++i) {
        // i / 2 is the frame index, so both channels of a frame carry the same sample; 441 Hz at
        // 44,100 Hz gives exactly 100 frames per cycle, at half of full scale.
        const double s = 0.5 * std::sin(2 * M_PI * 441 * (i / 2) / 44100.0);
        if (isFloat)
            qToLittleEndian(static_cast<float>(s), data.data() + 4 * i);
        else
            qToLittleEndian(static_cast<qint16>(s * 32767), data.data() + 2 * i);
    }
    zix::AudioStreamDescription format{
            zix::AudioFormatId::linearPCM, isFloat, !isFloat, false, isFloat ? 32 : 16, 44100};
    return zix::AudioBlock{true, format, {data}};
}

void measureBlock(benchmark::State& state, bool isFloat) {
    const zix::AudioBlock block = sineBlock(isFloat, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zix::measureAudio(block));
    // Items are samples, two per frame: the 882-frame run counts 1,764 per iteration.
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

void BM_MeasureFloat32(benchmark::State& state) {
    measureBlock(state, true);
}
void BM_MeasureInt16(benchmark::State& state) {
    measureBlock(state, false);
}

BENCHMARK(BM_MeasureFloat32)->Arg(882)->Arg(44100);
BENCHMARK(BM_MeasureInt16)->Arg(882)->Arg(44100);

}  // namespace

BENCHMARK_MAIN();
