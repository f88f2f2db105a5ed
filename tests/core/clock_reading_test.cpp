/*
 * Tests clockValues, which turns OCR lines into signed counter readings in seconds. The
 * parameterised cases settle which single line counts as made only of counters and how its fields
 * become seconds. The later tests check the order of values across lines and the dropping of plain
 * minutes beside fractional counters. They also cover lines whose box or confidence is not finite,
 * very large boxes, long or malformed text, and calls from several threads at once.
 */
#include "core/clock_reading.h"

#include "core_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <thread>

namespace zix {
namespace {

using testing_fixtures::line;

// One line's text and the seconds expected from it; the confidence defaults to 0.99, above the
// floor, and the cases at 0.49 and 0.5 show that 0.5 itself still counts.
struct ClockCase {
    const char16_t* text;
    std::vector<double> expected;
    float confidence = 0.99f;
};

// Lets gtest print a failing parameter as its text and confidence rather than as raw bytes.
void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << QString::fromUtf16(c.text).toStdString() << " at " << c.confidence;
}

class ClockValuesOfOneLine : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockValuesOfOneLine, ReadsOnlyLinesMadeOfCounters) {
    const ClockCase& c = GetParam();
    // The fixture line builds one OCR line from the text, and the text is streamed so that a
    // failure names its case.
    EXPECT_EQ(clockValues({line(QString::fromUtf16(c.text), c.confidence)}), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

// Worked values: "-02:01.5" is -(2*60 + 1.5) = -121.5, and U+2212 counts as the same minus. A
// comma can stand for the point, and a third field reads as the fraction, so "00:30:45" is 30.45.
// "123:45.6" is 123*60 + 45.6 = 7425.6. A single word anywhere makes the line give nothing.
// Spaces, tabs, no-break and em spaces, slashes and bars separate counters, which come out in the
// order they appear in the line.
INSTANTIATE_TEST_SUITE_P(
        Cases, ClockValuesOfOneLine,
        testing::Values(ClockCase{u"00:30.125", {}, 0.49f}, ClockCase{u"00:30.125", {30.125}, 0.5f},
                        ClockCase{u"-02:01.5", {-121.5}}, ClockCase{u"\u221202:01.5", {-121.5}},
                        ClockCase{u"00:30,125", {30.125}}, ClockCase{u"00:30:45", {30.45}},
                        ClockCase{u"1:05.50", {65.5}}, ClockCase{u"123:45.6", {7425.6}},
                        ClockCase{u"00:30", {30}}, ClockCase{u"-00:00", {-0.0}},
                        ClockCase{u"A track from 12:34", {}}, ClockCase{u"Morceau 12:34", {}, 0.5f},
                        ClockCase{u"1234:56", {}},  // four-digit minutes leave a digit behind
                        ClockCase{u"00:60", {}},    // seconds stop at 59
                        ClockCase{u"00:30 / 00:31", {30, 31}},
                        ClockCase{u"00:31 / 00:30", {31, 30}},
                        ClockCase{u"00:31|-01:00.5", {31, -60.5}},
                        ClockCase{u" \t00:31 \u00A0 \u2003-01:00 /|", {31, -60}},
                        ClockCase{u"00:30 - 00:31", {}},  // a free-standing dash is text
                        ClockCase{u"00:30\n", {}},        // line breaks are not separators
                        ClockCase{u"00:30 BPM", {}}, ClockCase{u"2024-01-02 12:34", {}},
                        ClockCase{u"00:30.1234", {}},       // a fourth fraction digit is left over
                        ClockCase{u"\uFF10\uFF10:30", {}},  // only ASCII digits count
                        ClockCase{u"", {}}, ClockCase{u" / ", {}}),
        [](const testing::TestParamInfo<ClockCase>& info) {
            // Cases are named by index because their texts hold characters that test names cannot
            // contain.
            return "Case" + std::to_string(info.index);
        });

TEST(ClockValues, DecimalValuesAreExact) {
    EXPECT_EQ(clockValues({line(QStringLiteral("01:02.345 / -03:04.567"))}),
              (std::vector<double>{62.345, -184.567}));
    // Other fractions follow the same sum, which lands on the decimal or its neighbour.
    for (int minutes : {0, 1, 59, 999}) {
        for (int seconds : {0, 7, 59}) {
            for (int digits : {1, 2, 3}) {
                // The limit is ten to the power of the digit count, so every zero-padded fraction
                // of that width is tried.
                const int limit = digits == 1 ? 10 : digits == 2 ? 100 : 1000;
                for (int fraction = 0; fraction < limit; ++fraction) {
                    const QString text = QStringLiteral("-%1:%2,%3")
                                                 .arg(minutes, 2, 10, QLatin1Char('0'))
                                                 .arg(seconds, 2, 10, QLatin1Char('0'))
                                                 .arg(fraction, digits, 10, QLatin1Char('0'));
                    // The reference parses the same digits as a decimal, so "-01:07,005" gives
                    // -67.005, and the reading must equal it or one of the two adjacent doubles.
                    const double decimal =
                            -std::stod(QString::number(minutes * 60 + seconds).toStdString() + "." +
                                       text.section(QLatin1Char(','), 1).toStdString());
                    const auto values = clockValues({line(text)});
                    ASSERT_EQ(values.size(), 1u) << text.toStdString();
                    ASSERT_GE(values[0], std::nextafter(decimal, -1e9)) << text.toStdString();
                    ASSERT_LE(values[0], std::nextafter(decimal, 1e9)) << text.toStdString();
                }
            }
        }
    }
}

TEST(ClockValues, PlainMinutesBesideTwoCountersWithFractionsAreNoCounters) {
    const Rect top{0.1, 0.8, 0.3, 0.1};
    const Rect right{0.5, 0.8, 0.3, 0.1};
    const Rect below{0.1, 0.5, 0.3, 0.1};
    // The duration -2:52.55 is -(120 + 52.55) = -172.55; in the second case "02:25" sits in its
    // own small box yet is dropped in the same way, even though both fractional counters share one
    // line.
    const struct {
        std::vector<OCRLine> lines;
        std::vector<double> expected;
    } cases[] = {
            // A duration under the counters, a time of day above them.
            {{line(QStringLiteral("0:27.48"), 0.9f, top),
              line(QStringLiteral("-2:52.55"), 0.9f, right),
              line(QStringLiteral("3:20"), 0.9f, below)},
             {27.48, -172.55}},
            {{line(QStringLiteral("02:25"), 0.9f, Rect{0.1, 0.95, 0.1, 0.04}),
              line(QStringLiteral("0:27.48 -2:52.55"), 0.9f, top)},
             {27.48, -172.55}},
            // With one counter with a fraction, or none, every counter stays.
            {{line(QStringLiteral("0:27.48"), 0.9f, top),
              line(QStringLiteral("3:20"), 0.9f, below)},
             {27.48, 200}},
            {{line(QStringLiteral("0:27"), 0.9f, top), line(QStringLiteral("-2:52"), 0.9f, right),
              line(QStringLiteral("3:20"), 0.9f, below)},
             {27, -172, 200}},
            // A remaining time without a fraction is signed: it stays.
            {{line(QStringLiteral("0:27.48"), 0.9f, top),
              line(QStringLiteral("-2:52"), 0.9f, right),
              line(QStringLiteral("1:00.5"), 0.9f, below)},
             {27.48, -172, 60.5}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(clockValues(entry.lines), entry.expected);
    }
}

// The three lines are fed in all six permutations, and each must give the same sequence.
TEST(ClockValues, ReadingOrderIgnoresTheGivenOrder) {
    std::array<OCRLine, 3> given = {
            line(QStringLiteral("00:10"), 0.99f, Rect{0.1, 0.0, 0.04, 0.01}),
            line(QStringLiteral("00:20"), 0.99f, Rect{0.2, 0.02, 0.04, 0.01}),
            line(QStringLiteral("00:30"), 0.99f, Rect{0.3, 0.04, 0.04, 0.01}),
    };
    std::array<int, 3> order = {0, 1, 2};
    int orders = 0;
    do {
        const std::vector<OCRLine> shown = {given[order[0]], given[order[1]], given[order[2]]};
        EXPECT_EQ(clockValues(shown), (std::vector<double>{20, 30, 10}));
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 6);
}

// Expected order: 00:01 shares the row but starts further left, 00:02 sits a little higher, 00:03
// and 00:04 share one box and fall to text order, and 00:05 is on a lower row. Reversing the input
// shows that none of these ties depend on the given order.
TEST(ClockValues, TiesFallToLeftEdgeThenHeightThenText) {
    const Rect row{0.5, 0.5, 0.1, 0.02};
    std::vector<OCRLine> shown = {
            line(QStringLiteral("00:04"), 0.99f, Rect{0.5, 0.5, 0.1, 0.02}),
            line(QStringLiteral("00:03"), 0.99f, row),
            line(QStringLiteral("00:02"), 0.99f, Rect{0.5, 0.505, 0.1, 0.02}),  // same row, higher
            line(QStringLiteral("00:01"), 0.99f, Rect{0.2, 0.49, 0.1, 0.02}),   // same row, left
            line(QStringLiteral("00:05"), 0.99f, Rect{0.0, 0.3, 0.1, 0.02}),    // lower row
    };
    const std::vector<double> expected = {1, 2, 3, 4, 5};
    EXPECT_EQ(clockValues(shown), expected);
    std::reverse(shown.begin(), shown.end());
    EXPECT_EQ(clockValues(shown), expected);
}

// " 00:01" sorts first because the space, U+0020, is below the digit '0'.
TEST(ClockValues, TextTieUsesCodePointOrder) {
    // Lines with the same box keep no given order: the smaller text comes first.
    const Rect box{0.1, 0.1, 0.1, 0.1};
    const std::vector<OCRLine> shown = {line(QStringLiteral("00:02"), 0.99f, box),
                                        line(QStringLiteral(" 00:01"), 0.99f, box),
                                        line(QStringLiteral("00:03"), 0.99f, box)};
    EXPECT_EQ(clockValues(shown), (std::vector<double>{1, 2, 3}));
}

// The confidences 0.2 and 0.49 are both under the 0.5 floor, so nothing is read.
TEST(ClockValues, EmptyOrAllBelowTheFloorGivesNothing) {
    EXPECT_TRUE(clockValues({}).empty());
    EXPECT_TRUE(
            clockValues({line(QStringLiteral("00:10"), 0.2f), line(QStringLiteral("00:20"), 0.49f)})
                    .empty());
}

// Each round adds one sound line reading 00:00 to 00:59 and five lines reading 60 or more, each
// with NaN or infinity in a box coordinate or the confidence. Any broken line that slipped through
// would exceed the bound below or change the count of 60.
TEST(ClockValues, NonFiniteLinesTakeNoPart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const float inff = std::numeric_limits<float>::infinity();
    std::vector<OCRLine> shown;
    // Many lines so that the sort really compares broken boxes with sound ones.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 60; ++i) {
        const double y = unit(random);
        shown.push_back(line(QStringLiteral("00:%1").arg(i % 60, 2, 10, QLatin1Char('0')), 0.99f,
                             Rect{unit(random), y, 0.05, 0.01}));
        shown.push_back(line(QStringLiteral("01:00"), 0.99f, Rect{nan, y, 0.05, 0.01}));
        shown.push_back(line(QStringLiteral("02:00"), 0.99f, Rect{0.1, nan, 0.05, 0.01}));
        shown.push_back(line(QStringLiteral("03:00"), 0.99f, Rect{0.1, y, inf, -inf}));
        shown.push_back(line(QStringLiteral("04:00"), nanf, Rect{0.1, y, 0.05, 0.01}));
        shown.push_back(line(QStringLiteral("05:00"), inff, Rect{0.1, y, 0.05, 0.01}));
    }
    const std::vector<double> values = clockValues(shown);
    ASSERT_EQ(values.size(), 60u);
    for (double value : values) {
        EXPECT_LT(value, 60);
    }
}

TEST(ClockValues, HugeFiniteBoxesStillSort) {
    // Summing coordinates of this size overflows to infinity, yet the three lines must still come
    // out in the order 1, 2, 3.
    const double big = std::numeric_limits<double>::max();
    const std::vector<OCRLine> shown = {
            line(QStringLiteral("00:01"), 0.99f, Rect{0, big, 0, big}),  // middle overflows
            line(QStringLiteral("00:02"), 0.99f, Rect{-big, 0, 0, 0}),
            line(QStringLiteral("00:03"), 0.99f, Rect{0, -big, 0, -big}),
    };
    EXPECT_EQ(clockValues(shown), (std::vector<double>{1, 2, 3}));
}

TEST(ClockValues, BadTextNeverCrashes) {
    // Eight characters repeated 1250 times give exactly 10000, and each counter reads as one
    // second.
    const QString counters = QStringLiteral("00:01 / ").repeated(1250);
    EXPECT_EQ(counters.size(), 10000);
    const std::vector<double> values = clockValues({line(counters)});
    EXPECT_EQ(values, std::vector<double>(1250, 1.0));
    EXPECT_TRUE(clockValues({line(QString(10000, QLatin1Char('9')))}).empty());
    // A lone high or low surrogate, a control character, or a lone DEL must each make its line
    // give nothing rather than a partial reading.
    EXPECT_TRUE(clockValues({line(QString(QChar(0xD800)) + QStringLiteral("00:01")),
                             line(QStringLiteral("00:01") + QChar(0xDC00)),
                             line(QStringLiteral("00:01\x01")), line(QStringLiteral("\x7f"))})
                        .empty());
}

TEST(ClockValues, ReadsInSeveralThreadsAtOnce) {
    // Deck regions are read on a pool of recognition threads.
    const std::vector<OCRLine> shown = {line(QStringLiteral("01:02.345 / -03:04.567"))};
    // Each thread writes only its own result slot and reads the shared lines, and the results are
    // compared only after every thread has joined.
    std::vector<std::vector<double>> results(4);
    std::vector<std::thread> readers;
    for (auto& result : results) {
        readers.emplace_back([&shown, &result] {
            for (int i = 0; i < 200; ++i) {
                result = clockValues(shown);
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, (std::vector<double>{62.345, -184.567}));
    }
}

}  // namespace
}  // namespace zix
