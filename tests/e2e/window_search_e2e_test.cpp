// The DJ window found whenever it appears, with the whole panel launched against the local
// preview's demonstration page: a DJ application started late or relaunched is tracked
// without a click, and a window the DJ chose is never replaced while it exists.
#include "panel_run.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zix::e2e {
namespace {

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

class WindowSearchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(display->name().isEmpty()) << "Xvfb did not start";
    }

    // A simulator showing `track` on deck 1, playing when asked.
    std::unique_ptr<DeckSimulator> startSimulator(const CatalogTrack& track, bool playing,
                                                  const QString& appName = "Mixxx") {
        auto simulator =
                std::make_unique<DeckSimulator>(display->name(), 2, QSize(1600, 900), appName);
        if (!simulator->ready() || !simulator->load(1, track, 600) || !simulator->seek(1, 30) ||
            (playing && !simulator->play(1))) {
            return nullptr;
        }
        return simulator;
    }

    static QString windowLine(PanelRun& run) { return run.app().controls.windowLabel->text(); }

    std::unique_ptr<PrivateDisplay> display;
};

TEST_F(WindowSearchEndToEnd, StartedAfterThePanelAndRelaunchedItIsTrackedWithoutAClick) {
    PanelRun run(display->name(), DJSoftware::mixxx, 2);
    ASSERT_TRUE(run.launched()) << run.app().controls.connectionLabel->text().toStdString();

    // Ten seconds without any DJ window: the panel keeps waiting and says so.
    QTest::qWait(10000);
    EXPECT_FALSE(run.app().tracking.selectedTarget.has_value());
    EXPECT_EQ(windowLine(run), "En attente de la fenêtre de Mixxx…");

    // The DJ application starts, a track playing on deck 1: tracked with no click.
    const qint64 started = nowMs();
    std::unique_ptr<DeckSimulator> simulator = startSimulator(run.track(7), true);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(run.waitForPlayingReport(run.track(7).id, started, 40))
            << run.app().journal.lastDiagnostic.toStdString();
    EXPECT_EQ(windowLine(run), "Mixxx · détecté automatiquement");
    const DJWindowIdentity first = *run.app().tracking.selectedTarget;

    // Killed: the page is told the reading is unavailable, the window line that the panel
    // waits for the application.
    simulator.reset();
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return windowLine(run) ==
                       "En attente de la fenêtre de "
                       "Mixxx…";
            },
            10000));
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto report = run.newestReport();
                return report && reportText(*report, "status") == "unavailable";
            },
            10000));

    // Relaunched with another track: pinned again and tracked, tracking having stayed on.
    const qint64 relaunched = nowMs();
    simulator = startSimulator(run.track(11), true);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(run.waitForPlayingReport(run.track(11).id, relaunched, 20))
            << run.app().journal.lastDiagnostic.toStdString();
    ASSERT_TRUE(run.app().tracking.selectedTarget.has_value());
    EXPECT_NE(run.app().tracking.selectedTarget->processID, first.processID);
    EXPECT_EQ(windowLine(run), "Mixxx · détecté automatiquement");
    EXPECT_TRUE(run.app().tracking.enabled);
}

TEST_F(WindowSearchEndToEnd, RestartedMidSetItFollowsTheDJSoftwareThatPlays) {
    // Mixxx is on screen before the panel starts, on its default software (Rekordbox): the
    // panel takes Mixxx and its window by itself and tracks what plays.
    DeckSimulator simulator(display->name(), 2, QSize(1600, 900), "Mixxx");
    ASSERT_TRUE(simulator.ready());
    PanelRun run(display->name(), DJSoftware::rekordbox, 2);
    ASSERT_TRUE(run.launched()) << run.app().controls.connectionLabel->text().toStdString();
    const qint64 started = nowMs();
    ASSERT_TRUE(simulator.load(1, run.track(9), 600) && simulator.seek(1, 30) && simulator.play(1));
    ASSERT_TRUE(run.waitForPlayingReport(run.track(9).id, started, 40))
            << run.app().journal.lastDiagnostic.toStdString();
    EXPECT_EQ(run.app().setup.software, DJSoftware::mixxx);
    EXPECT_EQ(run.app().controls.softwarePicker->currentText(), "Mixxx");
    ASSERT_TRUE(run.app().tracking.selectedTarget.has_value());
    EXPECT_EQ(run.app().tracking.selectedTarget->processID, simulator.processId());
    EXPECT_EQ(windowLine(run), "Mixxx · détecté automatiquement");
    EXPECT_TRUE(run.app().tracking.enabled);
}

TEST_F(WindowSearchEndToEnd, AWindowChosenByHandIsNotReplacedWhileItExists) {
    PanelRun run(display->name(), DJSoftware::mixxx, 2);
    ASSERT_TRUE(run.launched());
    std::unique_ptr<DeckSimulator> first = startSimulator(run.track(3), true);
    std::unique_ptr<DeckSimulator> second = startSimulator(run.track(5), true);
    ASSERT_TRUE(first && second);

    // Two Mixxx windows: the DJ picks one in the chooser.
    QCoro::waitFor(run.app().chooseWindow());
    ASSERT_TRUE(run.app().tracking.selectedTarget.has_value());
    const bool firstChosen = run.app().tracking.selectedTarget->processID == first->processId();
    DeckSimulator& chosen = firstChosen ? *first : *second;
    const CatalogTrack& chosenTrack = run.track(firstChosen ? 3 : 5);
    const CatalogTrack& otherTrack = run.track(firstChosen ? 5 : 3);
    const DJWindowIdentity pinned = *run.app().tracking.selectedTarget;
    ASSERT_TRUE(run.waitForPlayingReport(chosenTrack.id, nowMs(), 40))
            << run.app().journal.lastDiagnostic.toStdString();

    // Shrunk below a DJ window's size it is no longer listed, yet still exists; the other
    // Mixxx window is then the only candidate, and must not take its place over several
    // searches.
    ASSERT_TRUE(chosen.resize({200, 120}));
    ASSERT_TRUE(QTest::qWaitFor(
            [&] { return windowLine(run) == "En attente de la fenêtre de Mixxx…"; }, 10000));
    QTest::qWait(7000);
    EXPECT_EQ(run.app().tracking.selectedTarget, pinned);
    const auto report = run.newestReport();
    ASSERT_TRUE(report);
    EXPECT_NE(reportText(*report, "trackId"), otherTrack.id.toStdString());

    // Back to its size: its track is published again.
    const qint64 restored = nowMs();
    ASSERT_TRUE(chosen.resize({1600, 900}));
    ASSERT_TRUE(run.waitForPlayingReport(chosenTrack.id, restored, 40))
            << run.app().journal.lastDiagnostic.toStdString();
    EXPECT_EQ(run.app().tracking.selectedTarget, pinned);
    // The window line comes back with the next window search (every 3 s), which may follow
    // the first publication.
    EXPECT_TRUE(QTest::qWaitFor(
            [&] { return windowLine(run) == "Mixxx · détecté automatiquement"; }, 10000))
            << windowLine(run).toStdString();
}

}  // namespace
}  // namespace zix::e2e
