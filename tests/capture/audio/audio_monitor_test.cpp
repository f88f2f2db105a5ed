/*
 * Tests AudioMonitor against a scripted source and a scripted clock. On start the source keeps the
 * block and failure handlers, and the test calls them directly from its own thread as a capture
 * thread would. The clock hands out one preset time per measured block and records which thread
 * asked. The tests check that levels are throttled and delivered on the main thread while
 * measurement happens elsewhere, that restarting resets the throttle, that a failure is reported
 * once, that nothing arrives after stop or release, and that a start error reaches the caller.
 * firstAudioDisplay is tested against the primary screen.
 */
#include "capture/audio/audio_monitor.h"
#include "capture/audio/audio_display.h"
#include "capture/audio/audio_errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace zix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Hands blocks to the monitor when the test says so, from the test's thread.
class ScriptedSource : public AudioSource {
public:
    // When set, start returns this error and keeps neither handler.
    std::optional<ErrorValue> startError;
    // Records the process id given to the last start, whether or not it failed.
    std::optional<qint64> startedWith;
    int stops = 0;
    BlockHandler onBlock;
    FailureHandler onFailure;

    QCoro::Task<Result<void>> start(std::optional<qint64> processId, AudioDisplay,
                                    BlockHandler block, FailureHandler failure) override {
        startedWith = processId;
        if (startError)
            co_return *startError;
        onBlock = std::move(block);
        onFailure = std::move(failure);
        co_return Result<void>();
    }

    QCoro::Task<> stop() override {
        ++stops;
        co_return;
    }
};

// Answers the times it was given, one per call, and remembers the calling threads.
struct ScriptedClock {
    std::mutex mutex;
    std::deque<Clock::time_point> times;
    std::vector<QThread*> callers;

    // Each call consumes one queued time; front() on an empty deque is undefined, so feed must
    // queue one time for every block.
    Clock::time_point next() {
        std::lock_guard lock(mutex);
        callers.push_back(QThread::currentThread());
        const auto t = times.front();
        times.pop_front();
        return t;
    }
};

// 64 equal samples of 16384 give rms 0.5, about -6.02 dB, the value checked on the first level.
AudioBlock loudBlock(qint16 sample = 16384) {
    char bytes[2];
    qToLittleEndian(sample, bytes);
    QByteArray data;
    for (int i = 0; i < 64; ++i)
        data.append(bytes, 2);
    return AudioBlock{
            true,
            AudioStreamDescription{AudioFormatId::linearPCM, false, true, false, 16, 44100},
            {data}};
}

// Lets everything already queued reach the main thread.
void settle() {
    // Pumps events in 10 ms slices for 150 ms, so extra deliveries that should not happen get the
    // chance to show up.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class AudioMonitorTest : public ::testing::Test {
protected:
    const Clock::time_point t0 = Clock::time_point(1700000000s);
    ScriptedClock clock;
    // Raw pointer kept for scripting; the monitor owns the source through the unique_ptr below, so
    // it is valid only while the monitor lives.
    ScriptedSource* source = new ScriptedSource;
    std::unique_ptr<AudioMonitor> monitor = std::make_unique<AudioMonitor>(
            std::unique_ptr<AudioSource>(source), [this] { return clock.next(); });
    std::vector<AudioLevel> levels;
    std::vector<QString> failures;
    std::vector<QThread*> callbackThreads;

    void SetUp() override {
        monitor->onLevel = [this](const AudioLevel& level) {
            levels.push_back(level);
            callbackThreads.push_back(QThread::currentThread());
        };
        monitor->onFailure = [this](const QString& text) {
            failures.push_back(text);
            callbackThreads.push_back(QThread::currentThread());
        };
    }

    void startMonitor(std::optional<qint64> pid = std::nullopt) {
        // Waits for the start coroutine, so the handlers are in place before any feed.
        const Result<void> result = QCoro::waitFor(monitor->start(pid, AudioDisplay{"test"}));
        ASSERT_TRUE(result.ok());
    }

    // Times are queued under the clock's lock before any block is sent, so each measurement finds
    // its time waiting; one block is sent per time.
    void feed(std::initializer_list<Clock::time_point> times) {
        {
            std::lock_guard lock(clock.mutex);
            clock.times.insert(clock.times.end(), times);
        }
        for (std::size_t i = 0; i < times.size(); ++i)
            source->onBlock(loudBlock());
    }
};

TEST_F(AudioMonitorTest, ThrottlesLevelsAndDeliversThemOnTheMainThread) {
    startMonitor(4242);
    EXPECT_EQ(source->startedWith, 4242);
    EXPECT_TRUE(monitor->capturing());

    // 0 and 250 ms are a quarter second apart and 500 ms is 250 ms after that, so exactly three
    // levels pass; 100, 300 and 499 ms come too soon after the previous report.
    feed({t0, t0 + 100ms, t0 + 250ms, t0 + 300ms, t0 + 499ms, t0 + 500ms});
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.size() >= 3; }));
    settle();

    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].observedAt, t0);
    EXPECT_EQ(levels[1].observedAt, t0 + 250ms);
    EXPECT_EQ(levels[2].observedAt, t0 + 500ms);
    EXPECT_NEAR(levels[0].decibels(), -6.02, 0.01);
    EXPECT_EQ(levels[0].sampleRate, 44100);
    for (QThread* thread : callbackThreads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    for (QThread* thread : clock.callers)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());  // measured on the queue
}

TEST_F(AudioMonitorTest, RestartForgetsTheLastReport) {
    startMonitor();
    feed({t0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.size() == 1; }));

    // A second start stops the running capture first; with the stop made by the first start, that
    // makes two stops.
    startMonitor();
    EXPECT_EQ(source->stops, 2);  // each start stops first
    // Only 100 ms after the last report, yet it is delivered, which shows the restart forgot that
    // report.
    feed({t0 + 100ms});
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.size() == 2; }));
    EXPECT_EQ(levels[1].observedAt, t0 + 100ms);
}

TEST_F(AudioMonitorTest, ReportsTheFailureOnceAndNothingAfterStop) {
    startMonitor();
    const ErrorValue died{"PulseAudio", 6, "Le flux audio s’est interrompu."};
    source->onFailure(died);
    // Sent twice, but only one report is expected.
    source->onFailure(died);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 1; }));
    settle();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], died.description);
    EXPECT_TRUE(monitor->capturing());  // the dead capture stays until stop or start

    QCoro::waitFor(monitor->stop());
    EXPECT_FALSE(monitor->capturing());
    // A late block or failure of the stopped capture reaches nobody.
    feed({t0});
    source->onFailure(died);
    settle();
    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(AudioMonitorTest, StartFailureReachesTheCaller) {
    source->startError = audioApplicationGoneError();
    const Result<void> result = QCoro::waitFor(monitor->start(7, AudioDisplay{"test"}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), audioApplicationGoneError());
    EXPECT_FALSE(monitor->capturing());
}

TEST_F(AudioMonitorTest, ReleasedMonitorReceivesNothing) {
    startMonitor();
    feed({t0});
    // The level is still queued for the main thread when the monitor is destroyed, so the later
    // settle must deliver nothing.
    monitor.reset();  // before the main thread could run the delivery
    settle();
    EXPECT_TRUE(levels.empty());
}

TEST(AudioDisplay, FirstScreenOfTheApplication) {
    const Result<AudioDisplay> display = firstAudioDisplay();
    ASSERT_TRUE(display.ok());
    // The display takes the name of the primary screen.
    EXPECT_EQ(display.value().name, QGuiApplication::primaryScreen()->name());
    EXPECT_EQ(noAudioDisplayError().code, 1);
    EXPECT_EQ(noAudioDisplayError().domain, "ZIXAudio");
    EXPECT_EQ(noAudioDisplayError().description, QStringLiteral("Aucun écran disponible."));
}

}  // namespace
}  // namespace zix
