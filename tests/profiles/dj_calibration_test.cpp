/*
 * Checks the calibration record that stores one region per deck. It covers how the storage key is
 * built from the software, the application identifier and the deck count. It covers when a set of
 * rectangles and an aspect is valid for a deck count, and how frames with negative sizes are
 * normalised. It also checks the round trip through JSON. Decoding and validity are judged apart,
 * so a record may decode and still fail valid(). The last test feeds truncated and randomly
 * damaged bytes to fromJson, then calls valid and regions on whatever decodes.
 */
#include "profiles/dj_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zix {
namespace {

// NaN and infinity supply the non-finite inputs that validity and encoding must refuse.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DJCalibrationTest, KeysAreIsolatedPerApplicationAndDeckCount) {
    const QString one = calibrationKey(DJSoftware::other, QStringLiteral("app.one"), 2);
    // The key joins a fixed prefix, the software's raw value, the identifier and the deck count
    // with dots, so changing any one of them gives a different key.
    EXPECT_EQ(one, QStringLiteral("zix.dj.calibration.v6.other.app.one.2"));
    // "generic applications isolated"
    EXPECT_NE(one, calibrationKey(DJSoftware::other, QStringLiteral("app.two"), 2));
    // "deck layouts isolated"
    EXPECT_NE(one, calibrationKey(DJSoftware::other, QStringLiteral("app.one"), 4));
    // The same identifier and deck count under another software must still differ, so the software
    // takes part in the key.
    EXPECT_NE(one, calibrationKey(DJSoftware::mixxx, QStringLiteral("app.one"), 2));
    // The identifier is kept as it is, separators included.
    EXPECT_EQ(calibrationKey(DJSoftware::rekordbox, QStringLiteral("a/b\\c"), 1),
              QStringLiteral("zix.dj.calibration.v6.rekordbox.a/b\\c.1"));
}

TEST(DJCalibrationTest, Validity) {
    using Rects = std::vector<std::vector<double>>;
    // Each rectangle is x, y, width, height; the deck count is passed to valid() separately from
    // the rectangles.
    struct Row {
        const char* label;
        Rects rectangles;
        double aspect;
        int deckCount;
        bool valid;
    };
    // Per the rows: x + width may reach 1.001 but not 1.002 (0.5 + 0.501 passes, 0.5 + 0.502
    // fails), and y + height likewise. Sizes must be positive, origins non-negative and every
    // number finite. Each entry must hold exactly four numbers. The aspect must be finite and
    // positive. The rectangle count must equal a deck count from 1 to 4.
    const Row rows[] = {
            {"wrong deck count rejected", {{0, 0, 1, 1}}, 2, 2, false},
            {"single deck calibration supported", {{0, 0, 1, 1}}, 2, 1, true},
            {"two decks", {{0.1, 0.5, 0.4, 0.3}, {0.5, 0.5, 0.4, 0.3}}, 1.6, 2, true},
            {"overlap is not judged here", {{0, 0, 1, 1}, {0, 0, 1, 1}}, 1.6, 2, true},
            {"right edge on the bound", {{0.5, 0, 0.501, 1}}, 1, 1, true},
            {"right edge past the bound", {{0.5, 0, 0.502, 1}}, 1, 1, false},
            {"top edge on the bound", {{0, 0.5, 1, 0.501}}, 1, 1, true},
            {"top edge past the bound", {{0, 0.5, 1, 0.502}}, 1, 1, false},
            {"zero width", {{0, 0, 0, 1}}, 1, 1, false},
            {"zero height", {{0, 0, 1, 0}}, 1, 1, false},
            {"negative x", {{-0.01, 0, 0.5, 0.5}}, 1, 1, false},
            {"negative y", {{0, -0.01, 0.5, 0.5}}, 1, 1, false},
            {"three numbers", {{0, 0, 1}}, 1, 1, false},
            {"five numbers", {{0, 0, 1, 1, 0}}, 1, 1, false},
            {"one bad entry spoils all", {{0, 0, 0.5, 1}, {0.5, 0, 0.5}}, 1, 2, false},
            {"nan coordinate", {{kNaN, 0, 0.5, 0.5}}, 1, 1, false},
            {"infinite size", {{0, 0, kInf, 0.5}}, 1, 1, false},
            {"aspect zero", {{0, 0, 1, 1}}, 0, 1, false},
            {"aspect negative", {{0, 0, 1, 1}}, -1.6, 1, false},
            {"aspect infinite", {{0, 0, 1, 1}}, kInf, 1, false},
            {"aspect nan", {{0, 0, 1, 1}}, kNaN, 1, false},
            {"deck count zero", {}, 1, 0, false},
            {"deck count five",
             {{0, 0, .1, .1}, {0, 0, .1, .1}, {0, 0, .1, .1}, {0, 0, .1, .1}, {0, 0, .1, .1}},
             1,
             5,
             false},
            {"four decks",
             {{0, 0, .5, .5}, {.5, 0, .5, .5}, {0, .5, .5, .5}, {.5, .5, .5, .5}},
             1,
             4,
             true},
    };
    for (const Row& row : rows) {
        // The extra parentheses stop the braced initialiser's comma from splitting the macro
        // arguments.
        EXPECT_EQ((DJCalibration{row.rectangles, row.aspect}.valid(row.deckCount)), row.valid)
                << row.label;
    }
}

TEST(DJCalibrationTest, RegionsKeepDeckOrder) {
    // regions() turns each four-number entry into a Rect, keeping the stored order.
    const DJCalibration calibration{{{0.1, 0.5, 0.4, 0.3}, {0.5, 0.2, 0.45, 0.25}}, 1.6};
    EXPECT_EQ(calibration.regions(),
              (std::vector<Rect>{{0.1, 0.5, 0.4, 0.3}, {0.5, 0.2, 0.45, 0.25}}));
}

TEST(DJCalibrationTest, FramesBecomeMinimumCornerAndSize) {
    // A negative size is flipped to the minimum corner: x 0.5 with width -0.4 gives x 0.1 and
    // width 0.4, and y 0.6 with height -0.3 gives y 0.3 and height 0.3.
    const auto calibration =
            DJCalibration::fromFrames({{0.5, 0.6, -0.4, -0.3}, {0.5, 0.3, 0.4, 0.3}}, 1.5);
    ASSERT_EQ(calibration.rectangles.size(), 2u);
    // DOUBLE_EQ is needed because 0.5 - 0.4 and 0.6 - 0.3 are not exactly 0.1 and 0.3 in binary;
    // the untouched second frame can be compared exactly.
    EXPECT_DOUBLE_EQ(calibration.rectangles[0][0], 0.1);
    EXPECT_DOUBLE_EQ(calibration.rectangles[0][1], 0.3);
    EXPECT_DOUBLE_EQ(calibration.rectangles[0][2], 0.4);
    EXPECT_DOUBLE_EQ(calibration.rectangles[0][3], 0.3);
    EXPECT_EQ(calibration.rectangles[1], (std::vector<double>{0.5, 0.3, 0.4, 0.3}));
    EXPECT_EQ(calibration.aspect, 1.5);
}

TEST(DJCalibrationTest, JsonRoundTripIsExact) {
    const DJCalibration calibration{
            {{0.1, 0.5, 0.4, 0.3}, {1.0 / 3.0, 0.123456789012345678, 0.2, 0.7}}, 16.0 / 9.0};
    const auto bytes = calibration.toJson();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(DJCalibration::fromJson(*bytes), calibration);
    // A non-finite coordinate or aspect makes toJson return no value at all.
    EXPECT_FALSE((DJCalibration{{{0, 0, kNaN, 1}}, 1}.toJson().has_value()));
    EXPECT_FALSE((DJCalibration{{{0, 0, 1, 1}}, kInf}.toJson().has_value()));
}

TEST(DJCalibrationTest, StrictJsonDecoding) {
    struct Row {
        const char* json;
        bool decodes;
    };
    // Decoding wants an object with exactly the keys rectangles and aspect, in either order. The
    // aspect must be a number and rectangles an array of arrays of numbers. Strings, null, extra
    // keys, a bare array, cut-off text and empty input are refused.
    const Row rows[] = {
            {R"({"rectangles":[[0.1,0.5,0.4,0.3],[0.5,0.5,0.4,0.3]],"aspect":1.6})", true},
            {R"({"aspect":2,"rectangles":[]})", true},
            {R"({"rectangles":[[0,0,1]],"aspect":1})", true},  // decodes; validity is separate
            {R"({"rectangles":[[0,0,1,1]]})", false},
            {R"({"aspect":1.6})", false},
            {R"({"rectangles":[[0,0,1,1]],"aspect":"1.6"})", false},
            {R"({"rectangles":[[0,0,1,1]],"aspect":null})", false},
            {R"({"rectangles":[[0,0,"1",1]],"aspect":1})", false},
            {R"({"rectangles":[[0,0,null,1]],"aspect":1})", false},
            {R"({"rectangles":[0,0,1,1],"aspect":1})", false},
            {R"({"rectangles":{"a":[0,0,1,1]},"aspect":1})", false},
            {R"({"rectangles":[[0,0,1,1]],"aspect":1,"extra":0})", false},
            {R"([[0,0,1,1]])", false},
            {R"({"rectangles":[[0,0,1,1]],"aspect":1)", false},
            {"", false},
            {"null", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DJCalibration::fromJson(QByteArray(row.json)).has_value(), row.decodes)
                << row.json;
    }
}

TEST(DJCalibrationTest, RandomAndTruncatedBytesNeverCrash) {
    const QByteArray good =
            *DJCalibration{{{0.1, 0.5, 0.4, 0.3}, {0.5, 0.5, 0.4, 0.3}}, 1.6}.toJson();
    // Every strict prefix of a good encoding, from empty up to one byte short, must fail to
    // decode.
    for (int length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(DJCalibration::fromJson(good.left(length)).has_value()) << length;
    }
    // A fixed seed makes the damaged inputs the same on every run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        QByteArray data = good;
        // One to six bytes are overwritten per round, cycling with the round number.
        const int flips = 1 + round % 6;
        for (int i = 0; i < flips; ++i) {
            data[random() % data.size()] = static_cast<char>(byte(random));
        }
        // Odd rounds also cut the data to a random length between 0 and its full size.
        if (round % 2) {
            data = data.left(static_cast<int>(random() % (data.size() + 1)));
        }
        // Every fifth round throws that away and uses 0 to 63 wholly random bytes instead.
        if (round % 5 == 0) {
            data = QByteArray(static_cast<int>(random() % 64), '\0');
            for (char& c : data) {
                c = static_cast<char>(byte(random));
            }
        }
        // Whatever decodes must still be judged safely.
        if (const auto decoded = DJCalibration::fromJson(data)) {
            // A decoded record that passes valid(n) must yield exactly n regions, whatever bytes
            // produced it.
            for (int n = 0; n <= 5; ++n) {
                if (decoded->valid(n)) {
                    EXPECT_EQ(decoded->regions().size(), static_cast<size_t>(n));
                }
            }
        }
    }
}

}  // namespace
}  // namespace zix
