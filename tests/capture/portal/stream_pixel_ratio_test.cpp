// Pixels per point of a screen cast: its buffers' size against the size the portal gave.
#include "capture/portal/stream_pixel_ratio.h"

#include <gtest/gtest.h>

#include <vector>

namespace zix {
namespace {

TEST(StreamPixelRatio, BuffersAgainstThePortalsSize) {
    struct Case {
        const char* what;
        QSize pixels;
        QSize points;
        double expected;
    };
    const std::vector<Case> cases = {
            {"one pixel per point", {1600, 900}, {1600, 900}, 1},
            {"doubled monitor", {3200, 1800}, {1600, 900}, 2},
            {"1.25, exact", {2560, 1440}, {2048, 1152}, 1.25},
            {"1.5, exact", {2880, 1620}, {1920, 1080}, 1.5},
            // 1366 / 1.25 = 1092.8 points, which the desktop rounds to a whole number.
            {"1.25 with rounded points", {1366, 768}, {1093, 614}, 1.25},
            {"1.5 with rounded points", {1366, 768}, {911, 512}, 1.5},
            {"tripled", {4800, 2700}, {1600, 900}, 3},
            {"no size from the portal", {3200, 1800}, {}, 1},
            {"empty size from the portal", {3200, 1800}, {0, 900}, 1},
            {"negative size from the portal", {3200, 1800}, {-1600, 900}, 1},
            {"no format yet", {}, {1600, 900}, 1},
            {"fewer pixels than points", {800, 450}, {1600, 900}, 1},
    };
    for (const Case& each : cases) {
        EXPECT_DOUBLE_EQ(streamPixelRatio(each.pixels, each.points), each.expected) << each.what;
    }
}

}  // namespace
}  // namespace zix
