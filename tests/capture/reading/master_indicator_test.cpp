#include "capture/reading/master_indicator.h"

#include <gtest/gtest.h>

#include <QImage>

namespace zix {
namespace {

const QRgb kDark = qRgb(20, 26, 38);
const QRgb kAmber = qRgb(255, 191, 13);

// A 10 x 10 dark image with its first `count` pixels (in row order) set to `colour`.
QImage tenByTen(int count, QRgb colour = kAmber) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(kDark);
    for (int i = 0; i < count; ++i) {
        image.setPixel(i % 10, i / 10, colour);
    }
    return image;
}

// The 4 x 4 centre box; with the 3 px margin on every side it covers the whole image.
const Rect kCentre{0.3, 0.3, 0.4, 0.4};

TEST(ActiveMasterColor, NeedsMoreThanTwelvePercentOfTheGrownBox) {
    EXPECT_FALSE(activeMasterColor(tenByTen(0), kCentre));
    EXPECT_FALSE(activeMasterColor(tenByTen(12), kCentre));  // exactly 0.12
    EXPECT_TRUE(activeMasterColor(tenByTen(13), kCentre));
    EXPECT_TRUE(activeMasterColor(tenByTen(100), kCentre));
}

TEST(ActiveMasterColor, CountsOnlyAmberOrOrangeLight) {
    struct Case {
        const char* name;
        QRgb colour;
        bool counts;
    };
    // Thresholds over 255: red > 0.65 (166), green > 0.35 (90), blue < 0.45 (114),
    // red > blue + 0.3.
    const Case cases[] = {
            {"amber", kAmber, true},
            {"orange", qRgb(255, 120, 0), true},
            {"red at 0.65 is not enough", qRgb(165, 200, 0), false},
            {"red just above", qRgb(166, 200, 0), true},
            {"green at 0.35 is not enough", qRgb(255, 89, 0), false},
            {"blue too strong", qRgb(255, 200, 115), false},
            {"red not far enough above blue", qRgb(180, 200, 110), false},
            {"white", qRgb(255, 255, 255), false},
            {"red", qRgb(255, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activeMasterColor(tenByTen(100, c.colour), kCentre), c.counts);
    }
}

TEST(ActiveMasterColor, LooksThreePixelsAroundTheBox) {
    // 40 x 40 dark, with an amber band in columns 17 to 19, rows 7 to 22.
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(kDark);
    for (int y = 7; y < 23; ++y) {
        for (int x = 17; x < 20; ++x) {
            image.setPixel(x, y, kAmber);
        }
    }
    // A 10 x 10 box at rows 10 to 19; grown by 3 px it examines 16 x 16 = 256 pixels.
    struct Case {
        int left;
        bool active;
    };
    const Case cases[] = {
            {20, true},   // the grown box takes the three amber columns: 48 / 256
            {21, true},   // two columns: 32 / 256 = 0.125
            {22, false},  // one column: 16 / 256
            {23, false},  // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(activeMasterColor(image, Rect{c.left / 40.0, 0.5, 0.25, 0.25}), c.active);
    }
}

TEST(ActiveMasterColor, BoxesOutsideTheImageAreFalse) {
    const QImage image = tenByTen(100);
    EXPECT_FALSE(activeMasterColor(image, Rect{2, 2, 0.1, 0.1}));
    EXPECT_FALSE(activeMasterColor(image, Rect{-2, 0, 0.5, 0.5}));
    EXPECT_FALSE(activeMasterColor(QImage(), kCentre));
    // Half outside: only the part inside counts.
    EXPECT_TRUE(activeMasterColor(image, Rect{0.9, 0.9, 0.5, 0.5}));
}

}  // namespace
}  // namespace zix
