/*
 * Tests chooser labels and capture sizing. chooserItemTitle joins the application name, the title
 * and "#" plus the window number with " · ". It substitutes fixed words for a missing title or
 * owner and cuts titles to 100 user-perceived characters. captureSize turns a frame in points and
 * a pixel ratio into pixels: the ratio is held between 1 and 2, fractions are dropped, and
 * anything wider than 2400 is shrunk to 2400 wide keeping the aspect. captureWindow must ask the
 * source for exactly that size at the source's own ratio.
 */
#include "capture/windows/chooser_item.h"
#include "capture/windows/window_capture.h"

#include "fake_window_source.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

using testing::FakeWindowSource;
using testing::window;

// A title that is reset and a title that is empty both fall back to "Fenêtre sans titre". Without
// an owner, the name falls back to "Application".
TEST(ChooserItemTitle, NameTitleAndNumber) {
    CandidateWindow w = window(4711, QStringLiteral("Mixxx"), 5);
    w.title = QStringLiteral("Mixxx 2.3 — Platines");
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("Mixxx · Mixxx 2.3 — Platines · #4711"));

    w.title.reset();
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("Mixxx · Fenêtre sans titre · #4711"));
    w.title = QString();
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("Mixxx · Fenêtre sans titre · #4711"));

    w.owningApplication.reset();
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("Application · Fenêtre sans titre · #4711"));
}

// Covers 150 characters cut to 100, exactly 100 left whole, and 150 pairs of letter plus combining
// accent (300 UTF-16 units) cut to 100 pairs, which is 200 units.
TEST(ChooserItemTitle, LongTitlesAreCutToHundredCharacters) {
    CandidateWindow w = window(1, QStringLiteral("A"), 5);
    w.title = QString(150, u'x');
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("A · ") + QString(100, u'x') + " · #1");

    w.title = QString(100, u'y');
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("A · ") + QString(100, u'y') + " · #1");

    // A character made of a letter and a combining accent counts once and is never split.
    const QString accented = QStringLiteral("e\u0301");
    w.title = accented.repeated(150);
    EXPECT_EQ(chooserItemTitle(w), QStringLiteral("A · ") + accented.repeated(100) + " · #1");
}

// The input order is kept, not sorted by id or name. The titles come from window()'s default
// "Window %1".
TEST(ChooserItemTitles, FollowTheGivenOrder) {
    const QStringList titles = chooserItemTitles(
            {window(2, QStringLiteral("B"), 5), window(1, QStringLiteral("A"), 6)});
    EXPECT_EQ(titles, (QStringList{QStringLiteral("B · Window 2 · #2"),
                                   QStringLiteral("A · Window 1 · #1")}));
}

// At ratio 2, a 1000 × 600 frame doubles to 2000 × 1200. A 1600 × 900 frame doubles to 3200 × 1800
// and is shrunk by 0.75 to 2400 × 1350. A 1200 × 700 frame lands exactly on 2400 and stays. A
// 251.7 × 151.3 frame gives 503.4 × 302.6, cut to 503 × 302. A zero width gives an empty size.
TEST(CaptureSize, AtMost2400WideAndTwiceTheFrameOnADoubledScreen) {
    const struct {
        QRectF frame;
        QSize expected;
    } cases[] = {
            {{0, 0, 1000, 600}, {2000, 1200}},  {{0, 0, 1600, 900}, {2400, 1350}},
            {{0, 0, 1200, 700}, {2400, 1400}},  {{0, 0, 3000, 2000}, {2400, 1600}},
            {{0, 0, 251.7, 151.3}, {503, 302}}, {{0, 0, 0, 600}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(captureSize(c.frame, 2), c.expected)
                << c.frame.width() << "x" << c.frame.height();
    }
}

// At ratio 1, only widths above 2400 shrink: 3000 × 2000 becomes 2400 × 1600. An infinite height
// yields an empty size like a zero width.
TEST(CaptureSize, OwnPixelsWhereAPointIsAPixelShrunkOnlyAbove2400) {
    const struct {
        QRectF frame;
        QSize expected;
    } cases[] = {
            {{0, 0, 1000, 600}, {1000, 600}},   {{0, 0, 1600, 900}, {1600, 900}},
            {{0, 0, 2400, 1350}, {2400, 1350}}, {{0, 0, 3000, 2000}, {2400, 1600}},
            {{0, 0, 251.7, 151.3}, {251, 151}}, {{0, 0, 0, 600}, {}},
            {{0, 0, 1600, qInf()}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(captureSize(c.frame, 1), c.expected)
                << c.frame.width() << "x" << c.frame.height();
        // A ratio below one (a scaled-down desktop) never shrinks the window's pixels.
        EXPECT_EQ(captureSize(c.frame, 0.5), c.expected);
    }
}

// Examples: 1800 × 1000 at 1.5 gives 2700 × 1500, and the width cap brings it to 2400 × 1333. A
// ratio of 3 counts as 2, so 1000 × 600 gives 2000 × 1200.
TEST(CaptureSize, RealPixelsAtAFractionalRatioAndTwiceAtMost) {
    const struct {
        double ratio;
        QRectF frame;
        QSize expected;
    } cases[] = {
            {1.25, {0, 0, 1000, 600}, {1250, 750}},  {1.5, {0, 0, 1000, 600}, {1500, 900}},
            {1.5, {0, 0, 1800, 1000}, {2400, 1333}}, {1.75, {0, 0, 800, 500}, {1400, 875}},
            {3, {0, 0, 1000, 600}, {2000, 1200}},    {3, {0, 0, 1600, 900}, {2400, 1350}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(captureSize(c.frame, c.ratio), c.expected)
                << c.ratio << ": " << c.frame.width() << "x" << c.frame.height();
    }
}

// Checks every width from 1 to 2400 at six ratios, with the height 7 pixels taller, so both axes
// must survive the round trip through division.
TEST(CaptureSize, AWindowGivenInPointsComesBackAtItsWholePixels) {
    // A source that knows its window in pixels gives the frame as pixels / ratio; the
    // capture must ask for those pixels again, not one less from the division's rounding.
    for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 1.0 + 1.0 / 3}) {
        for (int pixels = 1; pixels <= 2400; ++pixels) {
            const QRectF frame(0, 0, pixels / ratio, (pixels + 7) / ratio);
            const QSize size = captureSize(frame, ratio);
            ASSERT_EQ(size.width(), pixels) << ratio;
            ASSERT_EQ(size.height(), pixels + 7) << ratio;
        }
    }
}

// The first capture uses the source's default ratio of 1. Raising it to 2 turns the same 1600 ×
// 900 frame into 2400 × 1350. capturedSizes records both requests in order.
TEST(CaptureWindow, AsksTheSourceForTheCaptureSizeAtItsPixelRatio) {
    FakeWindowSource source;
    const CandidateWindow shown = window(9, QStringLiteral("A"), 5, {}, {10, 10, 1600, 900});
    const auto image = captureWindow(source, shown);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().size(), QSize(1600, 900));
    source.pixelRatio = 2;
    ASSERT_TRUE(captureWindow(source, shown).ok());
    EXPECT_EQ(source.capturedSizes, (std::vector<QSize>{QSize(1600, 900), QSize(2400, 1350)}));
}

}  // namespace
}  // namespace zix
