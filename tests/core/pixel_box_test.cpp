/*
 * Tests PixelBox, a top-left-origin pixel rectangle built from a normalised Rect whose origin is
 * at the lower left, together with sameRow, horizontalGap and verticalGap. One test traces the
 * conversion there and back. A table checks the row and gap rules in both argument orders. A last
 * test checks that NaN or overflowing coordinates make isFinite false.
 */
#include "core/pixel_box.h"

#include <gtest/gtest.h>

#include <limits>

namespace zix {
namespace {

TEST(PixelBoxTest, TurnsTheLowerLeftOriginIntoTheTopLeftOneAndBack) {
    // A line 40 px from the top of a 200 px image, 20 px high, at x 100–300 of 1000.
    const Rect normalised{0.1, 0.7, 0.2, 0.1};
    // Worked: left = 0.1 × 1000 = 100 and right = 0.3 × 1000 = 300. Top = (1 − 0.7 − 0.1) × 200 =
    // 40 and bottom = (1 − 0.7) × 200 = 60. EXPECT_NEAR absorbs the rounding of 1 − 0.7.
    const PixelBox box = PixelBox::fromNormalised(normalised, 1000, 200);
    EXPECT_DOUBLE_EQ(box.left, 100);
    EXPECT_DOUBLE_EQ(box.right, 300);
    EXPECT_NEAR(box.top, 40, 1e-9);
    EXPECT_NEAR(box.bottom, 60, 1e-9);
    const Rect back = box.normalised(1000, 200);
    EXPECT_NEAR(back.x, normalised.x, 1e-12);
    EXPECT_NEAR(back.y, normalised.y, 1e-12);
    EXPECT_NEAR(back.width, normalised.width, 1e-12);
    EXPECT_NEAR(back.height, normalised.height, 1e-12);
}

TEST(PixelBoxTest, RowsGapsAndOverlaps) {
    const PixelBox line{0, 100, 200, 120};
    struct Case {
        const char* what;
        PixelBox other;
        bool sameRow;
        double horizontalGap;
        double verticalGap;
    };
    // The line spans y 100 to 120. A 20 px box shifted down 10 px overlaps it by exactly half and
    // counts as the same row; shifted 11 px, the overlap is 9 px and it does not. A gap is zero
    // when the boxes overlap or touch on that axis. "below" starts at 130, 10 px under the line's
    // bottom.
    const Case cases[] = {
            {"beside, level", {250, 100, 400, 120}, true, 50, 0},
            {"beside, half the lower one overlapping", {250, 110, 400, 130}, true, 50, 0},
            {"beside, less than half overlapping", {250, 111, 400, 131}, false, 50, 0},
            {"below", {0, 130, 200, 150}, false, 0, 10},
            {"overlapping across", {150, 100, 300, 120}, true, 0, 0},
            {"a tall box holding the line", {-50, 50, 0, 400}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sameRow(line, c.other), c.sameRow);
        EXPECT_EQ(sameRow(c.other, line), c.sameRow);
        EXPECT_DOUBLE_EQ(horizontalGap(line, c.other), c.horizontalGap);
        EXPECT_DOUBLE_EQ(horizontalGap(c.other, line), c.horizontalGap);
        EXPECT_DOUBLE_EQ(verticalGap(line, c.other), c.verticalGap);
    }
}

TEST(PixelBoxTest, ABrokenReadingsBoxIsNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    EXPECT_TRUE((PixelBox{0, 0, 10, 10}).isFinite());
    EXPECT_FALSE((PixelBox{nan, 0, 10, 10}).isFinite());
    // The right edge is 2 × the largest double, which overflows to infinity.
    EXPECT_FALSE(PixelBox::fromNormalised(Rect{0, 0, 2, 1}, huge, huge).isFinite());
    EXPECT_FALSE((PixelBox{-huge, 0, huge, 10}).isFinite());  // its width overflows
}

}  // namespace
}  // namespace zix
