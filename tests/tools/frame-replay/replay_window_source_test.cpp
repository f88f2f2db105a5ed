/*
 * Checks the replay window source and the text helpers of the replay report. The source presents
 * the last frame shown as one window of a named application that can be listed and captured.
 */
#include "replay_window_source.h"
#include "replay_report.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zix::replay {
namespace {

TEST(ReplayWindowSource, ShowsOneWindowOfTheFrameShownLast) {
    ReplayWindowSource source(QStringLiteral("Mixxx"));
    // Before any frame is shown, listing succeeds with no windows.
    ASSERT_TRUE(source.shareableWindows());
    EXPECT_TRUE(source.shareableWindows().value().empty());

    QImage frame(400, 200, QImage::Format_ARGB32);
    frame.fill(Qt::red);
    source.show(frame);
    const auto windows = source.shareableWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows.value().size(), 1u);
    const CandidateWindow& window = windows.value().front();
    EXPECT_EQ(window.frame, QRectF(0, 0, 400, 200));
    ASSERT_TRUE(window.owningApplication);
    EXPECT_EQ(window.owningApplication->applicationName, "Mixxx");
    // The window's process differs from the source's own and has a launch time.
    EXPECT_NE(window.owningApplication->processID, source.ownProcessID());
    EXPECT_TRUE(source.launchTimeMs(window.owningApplication->processID));

    const Result<QImage> same = source.capture(window.windowID, 400, 200);
    ASSERT_TRUE(same);
    // The ARGB32 frame is captured as RGB32 at the requested size, and an unknown window id fails.
    EXPECT_EQ(same.value().format(), QImage::Format_RGB32);
    EXPECT_EQ(same.value().pixelColor(10, 10), QColor(Qt::red));
    const Result<QImage> half = source.capture(window.windowID, 200, 100);
    ASSERT_TRUE(half);
    EXPECT_EQ(half.value().size(), QSize(200, 100));
    EXPECT_FALSE(source.capture(window.windowID + 1, 400, 200));
}

TEST(ReplayReport, RegionsReadFromTheTopLeftInPercent) {
    // Normalised regions have their origin at the lower-left corner.
    EXPECT_EQ(regionText(Rect{0.0, 0.5, 0.5, 0.25}), "0.0–50.0×25.0–50.0");
    DeckReading reading;
    reading.deck = 2;
    reading.counters = {2.46, -212.57};
    // Only the first counter shows, as a whole number: 2.46 gives 2. A dash holds the place of a
    // missing track id.
    EXPECT_EQ(readingText(reading), "2 — ⏱2");
    reading.track = CatalogTrack{"mx-102", "L’été indien", "Joe Dassin"};
    EXPECT_EQ(readingText(reading), "2 mx-102 ⏱2");
}

}  // namespace
}  // namespace zix::replay
