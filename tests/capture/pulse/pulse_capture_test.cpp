/*
 * Runs the PulseAudio level monitor against the daemon of the test environment, with TonePlayer
 * processes playing a known sine, and checks the levels and failures it reports. The fixture
 * collects the onLevel and onFailure callbacks into vectors, drives the asynchronous start and
 * stop through QCoro::waitFor, and pumps the Qt event loop while it listens. The tests cover
 * capturing one process and capturing the whole output, a player that quits, a process with no
 * sound, and the rule that sound played by the test process itself is never measured.
 */
#include "capture/pulse/pulse_audio_source.h"
#include "capture/pulse/pulse_errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tone_player.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace zix {
namespace {

constexpr double toneHz = testing_support::TonePlayer::hertz;

// The level of a sine wave of this peak amplitude.
double sineDecibels(double amplitude) {
    // The RMS of a sine is its peak divided by √2. A peak of 0.5 gives 20·log10(0.3536) ≈ −9.03
    // dB, and a peak of 0.1 gives ≈ −23.0 dB.
    return 20 * std::log10(amplitude / std::sqrt(2.0));
}

// The loop keeps processing events for the whole wall-clock span, in slices of at most 10 ms,
// instead of sleeping, so the monitor's callbacks can still fill levels and failures.
void processEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Plays a tone from this very process, blocking, as the request alert would.
void playOwnTone(double amplitude, double seconds) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 2};
    int error = 0;
    // A null server connects to the default server. The stream is opened from the calling process,
    // so its sound belongs to the test's own pid.
    pa_simple* simple = pa_simple_new(nullptr, "zix own tone", PA_STREAM_PLAYBACK, nullptr, "alert",
                                      &spec, nullptr, nullptr, &error);
    ASSERT_NE(simple, nullptr) << pa_strerror(error);
    // At 1.5 s this is 66150 frames, written interleaved as 132300 floats with the same value on
    // both channels.
    const int frames = static_cast<int>(44100 * seconds);
    std::vector<float> samples(2 * frames);
    for (int i = 0; i < frames; ++i) {
        const auto s = static_cast<float>(amplitude * std::sin(2 * M_PI * toneHz * i / 44100));
        samples[2 * i] = s;
        samples[2 * i + 1] = s;
    }
    EXPECT_EQ(pa_simple_write(simple, samples.data(), samples.size() * sizeof(float), &error), 0);
    // Draining blocks until the tone has been played, so the thread that runs this function lasts
    // about as long as the tone.
    EXPECT_EQ(pa_simple_drain(simple, &error), 0);
    pa_simple_free(simple);
}

class PulseCaptureTest : public ::testing::Test {
protected:
    QTemporaryDir directory;
    std::unique_ptr<AudioMonitor> monitor = makePulseAudioMonitor();
    std::vector<AudioLevel> levels;
    std::vector<QString> failures;

    // Each test gets a fresh monitor and fresh vectors. The callbacks are attached before any
    // start, so no level or failure can be missed.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the PulseAudio daemon of scripts/test-env";
        ASSERT_FALSE(QStandardPaths::findExecutable("paplay").isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable("sox").isEmpty());
        monitor->onLevel = [this](const AudioLevel& level) { levels.push_back(level); };
        monitor->onFailure = [this](const QString& text) { failures.push_back(text); };
    }

    Result<void> start(std::optional<qint64> processId) {
        return QCoro::waitFor(monitor->start(processId, AudioDisplay{":test"}));
    }

    // The player needs a moment before its playback stream exists.
    Result<void> startWhenPlaying(qint64 processId) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            Result<void> result = start(processId);
            if (result.ok() || timer.elapsed() > 5000 ||
                result.error().code != static_cast<int>(PulseErrorCode::applicationSilent))
                return result;
            processEventsFor(50);
        }
    }

    // An idle sink may sleep for up to two seconds before it adopts our short latency, so
    // the first block can take that long.
    bool waitForLevels() {
        QElapsedTimer timer;
        timer.start();
        while (levels.empty() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !levels.empty();
    }

    // The levels of this long a stretch, once the first level came.
    std::vector<AudioLevel> listen(int milliseconds) {
        EXPECT_TRUE(waitForLevels());
        levels.clear();
        processEventsFor(milliseconds);
        return levels;
    }

    std::vector<AudioLevel> levelsWithSignal() const {
        std::vector<AudioLevel> loud;
        std::copy_if(levels.begin(), levels.end(), std::back_inserter(loud),
                     [](const AudioLevel& level) { return level.hasSignal(); });
        return loud;
    }

    // Every level but the first (which may straddle the start) is the tone's.
    void expectTone(const std::vector<AudioLevel>& measured, double amplitude) {
        ASSERT_GE(measured.size(), 4u);
        for (std::size_t i = 1; i < measured.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(measured[i].decibels(), sineDecibels(amplitude), 0.5);
            EXPECT_NEAR(measured[i].peak, amplitude, 0.02);
            EXPECT_EQ(measured[i].sampleRate, 44100);
        }
    }
};

// Both players sound at the same time while each one is captured in turn. A leak of the 0.8 tone
// into the 0.1 capture would move its level far from −23 dB, and the 0.8 capture should read about
// −4.95 dB.
TEST_F(PulseCaptureTest, MeasuresOneApplicationAndNotTheOthers) {
    testing_support::TonePlayer quiet(directory.path(), 0.1, 8);
    testing_support::TonePlayer loud(directory.path(), 0.8, 8);
    for (const auto& [player, amplitude] : {std::pair{&quiet, 0.1}, std::pair{&loud, 0.8}}) {
        SCOPED_TRACE(amplitude);
        levels.clear();
        const Result<void> started = startWhenPlaying(player->processId());
        ASSERT_TRUE(started.ok()) << started.error().description.toStdString();
        // At four levels a second, 1.5 s gives six levels, and the bound of seven below leaves
        // room for one level straddling an edge.
        const std::vector<AudioLevel> measured = listen(1500);
        QCoro::waitFor(monitor->stop());
        expectTone(measured, amplitude);
        // At most four levels a second.
        EXPECT_LE(measured.size(), 7u);
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(PulseCaptureTest, MeasuresTheSystemOutput) {
    const Result<void> started = start(std::nullopt);
    ASSERT_TRUE(started.ok()) << started.error().description.toStdString();
    // An idle output is measured as silence.
    ASSERT_TRUE(waitForLevels());
    EXPECT_TRUE(levelsWithSignal().empty());
    EXPECT_EQ(levels.front().decibels(), -120);

    testing_support::TonePlayer player(directory.path(), 0.25, 8);
    processEventsFor(2000);
    // levels is not cleared here, so only the levels with signal are checked, which leaves out the
    // silent ones from before the player began.
    expectTone(levelsWithSignal(), 0.25);
    EXPECT_TRUE(failures.empty());
}

TEST_F(PulseCaptureTest, PlayerQuittingEndsTheCaptureOnce) {
    testing_support::TonePlayer player(directory.path(), 0.5, 3);
    const Result<void> started = startWhenPlaying(player.processId());
    ASSERT_TRUE(started.ok()) << started.error().description.toStdString();
    ASSERT_TRUE(waitForLevels());
    EXPECT_TRUE(failures.empty());
    ASSERT_TRUE(player.waitForExit(5000));
    processEventsFor(1000);
    // A quitting player must produce exactly one streamEnded failure. The later stop and the extra
    // event processing must not add a second one.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], pulseError(PulseErrorCode::streamEnded).description);
    EXPECT_FALSE(levelsWithSignal().empty());
    QCoro::waitFor(monitor->stop());  // the dead capture is let go quietly
    processEventsFor(200);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(PulseCaptureTest, ApplicationWithoutSoundIsAClearFailure) {
    QProcess silent;
    silent.start("sleep", {"10"});
    ASSERT_TRUE(silent.waitForStarted());
    // start is called directly rather than through startWhenPlaying, so the applicationSilent
    // error comes back on the first attempt.
    const Result<void> started = start(silent.processId());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), pulseError(PulseErrorCode::applicationSilent));
    EXPECT_FALSE(monitor->capturing());
}

TEST_F(PulseCaptureTest, NeverCapturesItsOwnProcess) {
    const Result<void> own = start(QCoreApplication::applicationPid());
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(own.error(), pulseError(PulseErrorCode::ownProcess));

    // The system output leaves out what we play ourselves.
    const Result<void> started = start(std::nullopt);
    ASSERT_TRUE(started.ok()) << started.error().description.toStdString();
    ASSERT_TRUE(waitForLevels());
    // The tone plays on its own thread because pa_simple blocks, and the main thread has to keep
    // processing events to receive levels meanwhile.
    std::thread alert([] { playOwnTone(0.5, 1.5); });
    processEventsFor(2500);
    alert.join();
    // The extra second lets any blocks that trail the tone arrive before the check that none of
    // them had signal.
    processEventsFor(1000);
    EXPECT_TRUE(levelsWithSignal().empty());

    // ...while everyone else's sound is still measured.
    testing_support::TonePlayer player(directory.path(), 0.5, 6);
    processEventsFor(2000);
    expectTone(levelsWithSignal(), 0.5);
}

TEST_F(PulseCaptureTest, OwnSoundDoesNotReachAnApplicationsLevel) {
    testing_support::TonePlayer player(directory.path(), 0.1, 8);
    const Result<void> started = startWhenPlaying(player.processId());
    ASSERT_TRUE(started.ok()) << started.error().description.toStdString();
    ASSERT_TRUE(waitForLevels());
    levels.clear();
    std::thread alert([] { playOwnTone(0.8, 1.5); });
    // levels is used unfiltered here. A 0.8 own tone mixed into the player's 0.1 capture would
    // break both the peak and the decibel bounds of expectTone.
    processEventsFor(1500);
    alert.join();
    expectTone(levels, 0.1);
}

}  // namespace
}  // namespace zix
