/*
 * Tests the panel's audio check: starting and stopping a capture, the level label and meter, the
 * journal entries, and how failures and window changes end a test. FakeAudioSource stands in for
 * the capture inside an AudioMonitor whose clock the test sets through monitorNowMs. The test
 * feeds blocks and failures through the handlers the source kept. The app's own clock, nowMs from
 * AppFixture, is separate and drives the staleness check at each tick.
 */
#include "app_fixture.h"

#include "capture/audio/audio_monitor.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>

namespace zix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// An audio source whose blocks and failures the test hands over itself.
class FakeAudioSource final : public AudioSource {
public:
    // When set, start records the call and then fails with this error, keeping no handlers.
    std::optional<ErrorValue> startError;
    // Delay before start finishes, so a test can act while the capture is still opening.
    std::chrono::milliseconds openingTime{0};
    // One entry per start call: the process id asked for, or nothing for the system output.
    std::vector<std::optional<qint64>> starts;
    int stops = 0;
    BlockHandler onBlock;
    FailureHandler onFailure;

    // The handlers are kept only when start succeeds, so after a refused start onBlock and
    // onFailure stay empty.
    QCoro::Task<Result<void>> start(std::optional<qint64> processId, AudioDisplay,
                                    BlockHandler block, FailureHandler failure) override {
        starts.push_back(processId);
        if (openingTime > 0ms) {
            co_await QCoro::sleepFor(openingTime);
        }
        if (startError) {
            co_return *startError;
        }
        onBlock = std::move(block);
        onFailure = std::move(failure);
        co_return Result<void>();
    }

    // Both handlers are cleared, so a test must not hand over a block after the capture has
    // stopped.
    QCoro::Task<> stop() override {
        ++stops;
        onBlock = nullptr;
        onFailure = nullptr;
        co_return;
    }
};

// Interleaved 16-bit samples all equal to `sample`, at `sampleRate`.
AudioBlock constantBlock(qint16 sample, double sampleRate = 44100) {
    // Each sample is written little-endian and repeated 128 times, so every sample in the block
    // has the same level.
    char bytes[2];
    qToLittleEndian(sample, bytes);
    QByteArray data;
    for (int i = 0; i < 128; ++i) {
        data.append(bytes, 2);
    }
    return AudioBlock{
            true,
            AudioStreamDescription{AudioFormatId::linearPCM, false, true, false, 16, sampleRate},
            {data}};
}

// Button texts while idle and while a test runs, the journal sentences for a signal and for
// silence, and the label shown once levels go stale.
const QString idle = QStringLiteral("Tester le son");
const QString running = QStringLiteral("Arrêter le test");
const QString signalSentence = QStringLiteral(
        "Un signal PCM local est reçu depuis la source choisie. Cela ne prouve pas quelle "
        "platine est audible.");
const QString silenceSentence = QStringLiteral(
        "Des échantillons PCM sont reçus, mais leur niveau reste sous le seuil de signal.");
const QString staleText =
        QStringLiteral("Aucun échantillon récent · vérifiez la source et la sortie audio");

class AudioCheckTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The monitor takes ownership of source. The fixture keeps the raw pointer to script it,
        // and that pointer is valid as long as the monitor lives.
        app->audio.audioMonitor =
                std::make_unique<AudioMonitor>(std::unique_ptr<AudioSource>(source), [this] {
                    return Clock::time_point(std::chrono::milliseconds(monitorNowMs.load()));
                });
        app->installAudioCallbacks();
    }

    // Index 1 of the source picker is the system output; index 0, the default, is the chosen
    // application's sound.
    void useSystemOutput() { app->controls.audioSourcePicker->setCurrentIndex(1); }

    // Runs the toggle to completion, so its start or stop has happened by the time press returns.
    void press() { QCoro::waitFor(app->toggleAudioMonitor()); }

    void startSystemOutputTest() {
        useSystemOutput();
        press();
        ASSERT_TRUE(app->audio.audioStarted);
    }

    // Hands one block to the monitor, a quarter second after the last, and waits for the
    // label to show its level.
    QString deliver(qint16 sample, double sampleRate = 44100) {
        // On the monitor's clock each block comes 250 ms after the last, so lastAudioAt moves with
        // every delivery.
        monitorNowMs += 250;
        const QString before = app->controls.audioLabel->text();
        const quint64 journalBefore = journalSize();
        source->onBlock(constantBlock(sample, sampleRate));
        // Handling may finish after onBlock returns, so this waits for the label or the journal to
        // change. qWaitFor gives up after its default time-out, and the label is then returned as
        // it stands.
        QTest::qWaitFor([&] {
            return app->controls.audioLabel->text() != before || journalSize() != journalBefore;
        });
        return app->controls.audioLabel->text();
    }

    quint64 journalSize() const { return app->journal.diagnostics.size(); }

    int journalCount(const QString& message) const {
        return static_cast<int>(
                std::count_if(app->journal.diagnostics.begin(), app->journal.diagnostics.end(),
                              [&](const QString& line) {
                                  // Only entries that end with " · " and the whole message count,
                                  // not partial matches inside them.
                                  return line.endsWith(QStringLiteral(" · ") + message);
                              }));
    }

    FakeAudioSource* source = new FakeAudioSource;
    std::atomic<qint64> monitorNowMs{1'700'000'000'000};
};

TEST_F(AudioCheckTest, ApplicationSoundWithoutChosenWindowStartsNothing) {
    ASSERT_EQ(app->controls.audioSourcePicker->currentIndex(), 0);
    press();
    const QString text = QStringLiteral("Choisissez d’abord la fenêtre DJ ou la sortie système.");
    EXPECT_EQ(app->controls.audioLabel->text(), text);
    EXPECT_EQ(journalCount(text), 1);
    EXPECT_TRUE(source->starts.empty());
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_TRUE(app->controls.audioButton->isEnabled());
    EXPECT_EQ(app->controls.audioButton->text(), idle);
}

TEST_F(AudioCheckTest, SystemOutputStartsWithoutAWindow) {
    useSystemOutput();
    press();
    ASSERT_EQ(source->starts.size(), 1u);
    EXPECT_EQ(source->starts[0], std::nullopt);
    EXPECT_TRUE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), running);
    EXPECT_TRUE(app->controls.audioButton->isEnabled());
    EXPECT_EQ(app->controls.audioLabel->text(),
              QStringLiteral("Capture ouverte · en attente d’échantillons audio…"));
    EXPECT_EQ(app->journal.lastDiagnostic,
              QStringLiteral("Capture audio ouverte pour la "
                             "sortie système. Le son reste sur cet ordinateur."));
}

TEST_F(AudioCheckTest, ChosenApplicationIsCapturedByItsProcess) {
    chooseWindow();
    // The launch time recorded for pid 1234 matches selectedProcessStarted, so the process is
    // taken as the chosen one and captured by its id.
    windows.launchTimes[1234] = 1'699'999'000'000;
    app->tracking.selectedProcessStarted = QStringLiteral("1699999000000");
    press();
    ASSERT_EQ(source->starts.size(), 1u);
    EXPECT_EQ(source->starts[0], std::optional<qint64>(1234));
    EXPECT_TRUE(app->audio.audioStarted);
    EXPECT_EQ(app->journal.lastDiagnostic,
              QStringLiteral("Capture audio ouverte pour Mixxx. Le son reste sur cet ordinateur."));
}

TEST_F(AudioCheckTest, ChosenApplicationGoneFailsWithoutStarting) {
    // Quit outright, and quit with its process id taken by another program since.
    for (const std::optional<qint64> launchTime :
         {std::optional<qint64>(), std::optional<qint64>(1'700'000'000'500)}) {
        SCOPED_TRACE(launchTime ? "pid reused" : "quit");
        chooseWindow();
        app->tracking.selectedProcessStarted = QStringLiteral("1699999000000");
        windows.launchTimes.clear();
        if (launchTime) {
            windows.launchTimes[1234] = *launchTime;
        }
        press();
        const QString label = QStringLiteral(
                "Capture impossible : Le logiciel choisi n’est plus ouvert. Sélectionnez sa "
                "fenêtre à nouveau.");
        EXPECT_EQ(app->controls.audioLabel->text(), label);
        // The journal adds advice naming Rekordbox's audio output; the label shows only the
        // reason.
        EXPECT_EQ(app->journal.lastDiagnostic,
                  label + QStringLiteral(" Vérifiez la sortie audio de Rekordbox."));
        EXPECT_TRUE(source->starts.empty());
        EXPECT_FALSE(app->audio.audioStarted);
        EXPECT_EQ(app->controls.audioButton->text(), idle);
        EXPECT_TRUE(app->controls.audioButton->isEnabled());
    }
}

TEST_F(AudioCheckTest, SourceRefusalIsShownAndJournaled) {
    source->startError =
            ErrorValue{QStringLiteral("PulseAudio"), 1,
                       QStringLiteral("Le serveur de son (PulseAudio) est injoignable.")};
    useSystemOutput();
    press();
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(
            app->controls.audioLabel->text(),
            QStringLiteral("Capture impossible : Le serveur de son (PulseAudio) est injoignable."));
    EXPECT_EQ(app->journal.lastDiagnostic,
              QStringLiteral("Capture impossible : Le serveur de son (PulseAudio) est injoignable. "
                             "Vérifiez la sortie audio de Rekordbox."));
    EXPECT_EQ(app->controls.audioButton->text(), idle);
    EXPECT_TRUE(app->controls.audioButton->isEnabled());
    // The advice names the software the DJ chose.
    app->preselect(DJSoftware::other, 2);
    press();
    EXPECT_TRUE(app->journal.lastDiagnostic.endsWith(
            QStringLiteral("Vérifiez la sortie audio d’un autre logiciel.")));
}

TEST_F(AudioCheckTest, LevelsShowWithoutDecimalsAndJournalOnlyTransitions) {
    startSystemOutputTest();
    // 10 / 32768 is -70.3 dBFS.
    EXPECT_EQ(deliver(10),
              QStringLiteral("Audio reçu mais silencieux · -70 dBFS · vérifiez la sortie"));
    EXPECT_EQ(journalCount(silenceSentence), 1);
    // A second silent block is not a transition, so the silence sentence stays journaled once.
    deliver(12);
    EXPECT_EQ(journalCount(silenceSentence), 1);

    // 16384 is -6.02 dBFS; 31293 is -0.40 dBFS, which printf writes "-0".
    EXPECT_EQ(deliver(16384),
              QStringLiteral("Audio reçu · -6 dBFS · 44100 Hz · identité à confirmer"));
    EXPECT_EQ(deliver(31293, 48000),
              QStringLiteral("Audio reçu · -0 dBFS · 48000 Hz · identité à confirmer"));
    EXPECT_EQ(journalCount(signalSentence), 1);
    EXPECT_EQ(journalCount(silenceSentence), 1);

    // Back to silence (all zeros: the -120 floor) journals the silence sentence again.
    EXPECT_EQ(deliver(0),
              QStringLiteral("Audio reçu mais silencieux · -120 dBFS · vérifiez la sortie"));
    EXPECT_EQ(journalCount(silenceSentence), 2);
    EXPECT_EQ(app->audio.lastAudioHasSignal, std::optional<bool>(false));
    // lastAudioAt comes from the monitor's clock, which deliver has just advanced.
    EXPECT_EQ(app->audio.lastAudioAt, std::optional<qint64>(monitorNowMs.load()));
}

// Beside its number, a meter shows the level: empty at -60 dBFS and under, full at 0.
TEST_F(AudioCheckTest, LevelMeterFollowsEachLevelAndEmptiesWhenTheTestStops) {
    const QProgressBar& meter = *app->controls.audioMeter;
    EXPECT_EQ(meter.value(), meter.minimum());
    startSystemOutputTest();
    // Samples 10 and 0 fall below -60 dBFS and show as an empty meter. 1024 is -30.1 dBFS, and
    // 31293's -0.4 rounds to 0.
    const struct {
        int sample;  // of 32768
        int value;   // dBFS, rounded
    } cases[] = {{10, -60}, {1024, -30}, {16384, -6}, {31293, 0}, {0, -60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        deliver(c.sample);
        EXPECT_EQ(meter.value(), c.value);
    }
    deliver(16384);
    press();
    // Stopping the test empties the meter even though the last level was -6.
    EXPECT_EQ(meter.value(), meter.minimum());
    EXPECT_EQ(meter.minimum(), -60);
    EXPECT_EQ(meter.maximum(), 0);
}

TEST_F(AudioCheckTest, NoLevelForMoreThanFourSecondsIsStaleAtTheNextTick) {
    startSystemOutputTest();
    // No block has arrived yet, so even 10 s later the tick must not call the level stale.
    nowMs = monitorNowMs + 10'000;
    QCoro::waitFor(app->tick());
    EXPECT_NE(app->controls.audioLabel->text(), staleText) << "no check before the first level";

    deliver(16384);
    const QString live = app->controls.audioLabel->text();
    // Staleness needs more than 4000 ms: exactly 4000 ms after lastAudioAt keeps the live label,
    // and 4001 replaces it. nowMs is the app's clock, compared with the monitor time that
    // lastAudioAt recorded.
    for (const auto& [elapsed, stale] : {std::pair{4000, false}, std::pair{4001, true}}) {
        SCOPED_TRACE(elapsed);
        nowMs = *app->audio.lastAudioAt + elapsed;
        QCoro::waitFor(app->tick());
        EXPECT_EQ(app->controls.audioLabel->text(), stale ? staleText : live);
    }
    // The next level replaces it.
    EXPECT_EQ(deliver(16384), live);
}

TEST_F(AudioCheckTest, DJStopsTheTest) {
    startSystemOutputTest();
    deliver(16384);
    press();
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), idle);
    EXPECT_EQ(app->controls.audioLabel->text(), QStringLiteral("Capture audio arrêtée"));
    EXPECT_EQ(app->journal.lastDiagnostic, QStringLiteral("Capture audio arrêtée par le DJ."));
    EXPECT_EQ(source->stops, 2);  // the start stops first, then the DJ's stop

    // A new test starts afresh: the first level journals its sentence again.
    press();
    // Starting again forgets the last level's state, so the next signal counts as a transition.
    EXPECT_EQ(app->audio.lastAudioHasSignal, std::nullopt);
    deliver(16384);
    EXPECT_EQ(journalCount(signalSentence), 2);
}

TEST_F(AudioCheckTest, StreamFailureEndsTheTestOnce) {
    startSystemOutputTest();
    const QString description = QStringLiteral(
            "Le flux audio s’est arrêté : le logiciel a peut-être été fermé ou sa sortie a "
            "changé.");
    // The failure is reported twice in a row; only one end of the test and one journal entry may
    // follow.
    source->onFailure(ErrorValue{QStringLiteral("PulseAudio"), 6, description});
    source->onFailure(ErrorValue{QStringLiteral("PulseAudio"), 6, description});
    const QString text = QStringLiteral("Capture audio interrompue : ") + description;
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->controls.audioLabel->text() == text; }));
    // A 100 ms wait on a condition that is never true gives a possible second handling time to
    // show up before the count.
    QTest::qWaitFor([] { return false; }, 100);
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), idle);
    EXPECT_EQ(journalCount(text), 1);
}

TEST_F(AudioCheckTest, ClearingTheChosenWindowStopsTheTest) {
    chooseWindow();
    windows.launchTimes[1234] = 1'699'999'000'000;
    press();
    ASSERT_TRUE(app->audio.audioStarted);
    const int stopsBefore = source->stops;
    // Invalidation stops a running test in the panel at once. The source's stop may complete only
    // later, hence the wait on stops below.
    app->invalidateTracking(QStringLiteral("Logiciel changé."), true);
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), idle);
    // The label quotes the reason lower-cased and without its full stop.
    EXPECT_EQ(app->controls.audioLabel->text(),
              QStringLiteral("Capture arrêtée : logiciel changé"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->stops > stopsBefore; }));

    // Without a running test the label is left alone.
    app->controls.audioLabel->setText(QStringLiteral("Capture audio arrêtée"));
    app->invalidateTracking(QStringLiteral("Logiciel changé."), true);
    EXPECT_EQ(app->controls.audioLabel->text(), QStringLiteral("Capture audio arrêtée"));
}

TEST_F(AudioCheckTest, WindowClearedWhileOpeningDoesNotLeaveTheOldSoftwareMeasured) {
    chooseWindow();
    windows.launchTimes[1234] = 1'699'999'000'000;
    source->openingTime = 100ms;
    // The task stays unfinished while the fake source sleeps its 100 ms, so the test can act while
    // the capture is opening.
    QCoro::Task<> pressing = app->toggleAudioMonitor();
    EXPECT_FALSE(app->controls.audioButton->isEnabled());
    EXPECT_EQ(app->controls.audioLabel->text(),
              QStringLiteral("Ouverture de la capture audio locale…"));
    app->toggleAudioMonitor();  // a second press while opening does nothing
    // Tracking is cleared before the start completes. The capture that then opens must be shut
    // down, not left measuring the old software.
    app->invalidateTracking(QStringLiteral("Logiciel changé."), true);
    QCoro::waitFor(std::move(pressing));
    EXPECT_EQ(source->starts.size(), 1u);
    EXPECT_FALSE(app->audio.audioStarted);
    EXPECT_EQ(app->controls.audioButton->text(), idle);
    EXPECT_TRUE(app->controls.audioButton->isEnabled());
    EXPECT_EQ(app->controls.audioLabel->text(),
              QStringLiteral("Capture arrêtée : logiciel changé"));
    // The monitor itself, not only the panel, must report no capture.
    EXPECT_FALSE(app->audio.audioMonitor->capturing());
}

}  // namespace
}  // namespace zix
