// The problems line under the setup line: failures of the DJ's actions stay for a while
// whatever the tick publishes, lasting conditions stay while they hold, and the automatic
// retry schedule of the page.
#include "app/page/page_recovery.h"
#include "app/panel/problem_board.h"
#include "service/pairing_file.h"
#include "tracking_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

namespace zix {
namespace {

// One step of a board scenario: kind selects the ProblemBoard call made at time at, in seconds,
// and expected is what lines(at) must return right after it.
struct BoardStep {
    // look calls nothing and only checks the lines at its time.
    enum class Kind { report, raise, resolve, djActs, look } kind;
    double at;
    QString key;   // raise / resolve
    QString text;  // report / raise
    QStringList expected;
};

TEST(ProblemBoard, FailuresHoldTheirTimeAndConditionsHoldTheirTruth) {
    using K = BoardStep::Kind;
    const QString saved = QStringLiteral("Export du modèle impossible.");
    const QString paired = QStringLiteral("Fichier invalide ou expiré.");
    const QString down = QStringLiteral("ZIX RAVERER injoignable.");
    const QString window = QStringLiteral("Fenêtre choisie indisponible.");
    struct Case {
        const char* name;
        std::vector<BoardStep> steps;
    };
    // The data fix a ten-second hold: a failure reported at 100 is still shown at 109.9 and gone
    // at 110.0. A DJ action clears a failure only after six seconds shown, so actions at 101 and
    // 105.9 leave it and one at 106.0 removes it. Conditions are keyed: raising a key again
    // replaces its text in place, and resolving removes it. A failure with a condition's text is
    // listed once, under the conditions.
    const Case cases[] = {
            {"a failure stays its hold time, then goes",
             {{K::report, 100, {}, saved, {saved}},
              {K::look, 105.9, {}, {}, {saved}},
              {K::look, 109.9, {}, {}, {saved}},
              {K::look, 110.0, {}, {}, {}}}},
            {"the DJ acting takes it away only once it was shown six seconds",
             {{K::report, 100, {}, saved, {saved}},
              {K::djActs, 101, {}, {}, {saved}},
              {K::djActs, 105.9, {}, {}, {saved}},
              {K::djActs, 106.0, {}, {}, {}}}},
            {"a newer failure replaces the older and starts its own time",
             {{K::report, 100, {}, saved, {saved}},
              {K::report, 108, {}, paired, {paired}},
              {K::look, 112, {}, {}, {paired}},
              {K::djActs, 113, {}, {}, {paired}},
              {K::djActs, 114, {}, {}, {}}}},
            {"conditions stay until resolved, whatever the time or the DJ does",
             {{K::raise, 100, "service", down, {down}},
              {K::djActs, 200, {}, {}, {down}},
              {K::raise, 201, "window", window, {down, window}},
              {K::resolve, 202, "service", {}, {window}},
              {K::look, 5000, {}, {}, {window}},
              {K::resolve, 5001, "window", {}, {}}}},
            {"a condition's new text replaces its old one in place",
             {{K::raise, 100, "page", "essai dans 5 s", {"essai dans 5 s"}},
              {K::raise, 101, "service", down, {"essai dans 5 s", down}},
              {K::raise, 106, "page", "essai dans 10 s", {"essai dans 10 s", down}}}},
            {"conditions come first, the failure under them, never twice",
             {{K::report, 100, {}, down, {down}},
              {K::raise, 101, "service", down, {down}},
              {K::report, 102, {}, saved, {down, saved}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh board for each case, so nothing carries between scenarios.
        ProblemBoard board;
        for (const BoardStep& step : c.steps) {
            switch (step.kind) {
                case K::report:
                    board.report(step.text, step.at);
                    break;
                case K::raise:
                    board.raise(step.key, step.text);
                    break;
                case K::resolve:
                    board.resolve(step.key);
                    break;
                case K::djActs:
                    board.djActed(step.at);
                    break;
                case K::look:
                    break;
            }
            // Checked after every step, look included, at the step's own time.
            EXPECT_EQ(board.lines(step.at), step.expected) << "at " << step.at;
        }
    }
}

TEST(ProblemBoard, NextChangeIsTheFailureExpiryOnly) {
    ProblemBoard board;
    EXPECT_EQ(board.nextChange(0), std::nullopt);
    board.raise(QStringLiteral("service"), QStringLiteral("injoignable"));
    EXPECT_EQ(board.nextChange(0), std::nullopt) << "a condition has no end of its own";
    board.report(QStringLiteral("échec"), 50);
    // From 52 the only pending change is the failure expiring at 50 + hold; at that moment nothing
    // is scheduled any more.
    EXPECT_EQ(board.nextChange(52), 50 + problemHoldSeconds);
    EXPECT_EQ(board.nextChange(50 + problemHoldSeconds), std::nullopt);
    // The hold must be at least the minimum, and the minimum at least the six seconds the
    // scenarios above rely on.
    EXPECT_GE(problemHoldSeconds, problemMinimumSeconds);
    EXPECT_GE(problemMinimumSeconds, 6.0);
}

TEST(AutomaticRetry, FiveTenTwentyThenEveryThirtySeconds) {
    // Attempts 1, 2 and 3 wait 5, 10 and 20 seconds, and every later one waits 30; zero and
    // negative attempts wait like the first.
    const std::pair<int, int> schedule[] = {{1, 5},  {2, 10},  {3, 20}, {4, 30},
                                            {5, 30}, {40, 30}, {0, 5},  {-3, 5}};
    for (const auto& [attempt, seconds] : schedule) {
        EXPECT_EQ(automaticRetryDelay(attempt), std::chrono::seconds(seconds))
                << "attempt " << attempt;
    }
}

class ProblemLineTest : public TrackingFixture {
protected:
    QString problemLine() const {
        // A hidden label counts as an empty line, whatever text it still holds.
        return app->controls.problemLabel->isHidden() ? QString()
                                                      : app->controls.problemLabel->text();
    }

    // A pairing file the panel refuses, chosen through the real pairing flow.
    void pairWithBrokenFile() {
        const QString path = folder.filePath(QStringLiteral("cassé.zixbridge"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Not valid JSON, so the pairing flow refuses the file.
        file.write("{ pas du json");
        file.close();
        // Queued as the answer to the next open-file dialog, so pairEvent reads this file with no
        // user involved.
        dialogs.openAnswers.push_back(path);
        // Blocks until the pairing coroutine finishes, so its failure is on the board before the
        // caller checks.
        QCoro::waitFor(app->pairEvent());
    }

    // One tracking cycle, 1.2 s later on the fixture's clocks, publishing what it read.
    void tickOnce() {
        // Both fixture clocks move together, uptime in seconds and nowMs in milliseconds.
        uptime += 1.2;
        nowMs += 1200;
        runTick();
    }
};

TEST_F(ProblemLineTest, ActionFailureOutlivesTheTicksAndLeavesWhenTheDJActsLater) {
    // Tracking runs on a two-deck preset with two catalog tracks shown, so each tick has something
    // to publish.
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    const QString refused = invalidPairingText;

    pairWithBrokenFile();
    EXPECT_EQ(problemLine(), refused);
    EXPECT_EQ(app->controls.problemLabel->textFormat(), Qt::PlainText);
    // The refusal is also written to the diagnostics journal, at the end of some line.
    EXPECT_TRUE(std::any_of(app->journal.diagnostics.begin(), app->journal.diagnostics.end(),
                            [&](const QString& line) { return line.endsWith(refused); }));

    // Four cycles publish over the status line; the problems line is not theirs.
    int published = 0;
    // Counts published cycles, to show that the ticks really published.
    QObject::connect(app.get(), &BridgeApp::cyclePublished, [&] { ++published; });
    for (int cycle = 0; cycle < 4; ++cycle) {
        tickOnce();
        EXPECT_EQ(problemLine(), refused) << "after cycle " << cycle;
    }
    ASSERT_EQ(published, 4);
    // The ticks overwrote the status line while the problems line kept the failure.
    EXPECT_NE(app->controls.statusLabel->text(), refused) << "the status line moved on";

    // A click in the panel 4.8 s after: too soon to take it away.
    auto* settings = app->controls.settingsButton;
    // Four ticks have moved the clock 4.8 s past the report, under the six-second minimum.
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(problemLine(), refused);
    // Over 6 s after, the DJ's click takes it away.
    uptime += 1.3;
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(problemLine(), QString());
}

TEST_F(ProblemLineTest, UnattendedFailureGoesAfterItsHoldTime) {
    pairWithBrokenFile();
    ASSERT_FALSE(problemLine().isEmpty());
    // Just under the hold the failure remains; 0.1 past it, refreshProblems removes it with no DJ
    // action.
    uptime += problemHoldSeconds - 0.1;
    app->refreshProblems();
    EXPECT_FALSE(problemLine().isEmpty());
    uptime += 0.2;
    app->refreshProblems();
    EXPECT_EQ(problemLine(), QString());
}

TEST_F(ProblemLineTest, LostWindowStaysShownUntilACaptureSucceeds) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    // An empty window list makes the chosen window unavailable to the following captures.
    windows.windows.clear();
    for (int cycle = 0; cycle < 8; ++cycle) {
        tickOnce();
    }
    // The condition stays while the window is missing, through all eight ticks.
    EXPECT_EQ(problemLine(),
              "Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.");
    // Once a window is listed again, one successful capture resolves the condition.
    windows.windows = {mixxxWindow()};
    tickOnce();
    EXPECT_EQ(problemLine(), QString());
}

}  // namespace
}  // namespace zix
