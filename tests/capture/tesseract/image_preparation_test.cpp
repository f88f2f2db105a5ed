/*
 * Tests the image steps that prepare a capture for recognition, and the splitting of recognised
 * words into pieces. normalisedPolarity turns any colour scheme into 8-bit grey with dark text on
 * white, medianGlyphHeight measures letters while leaving out dots and stray marks, and
 * recognitionScale turns that height into a resize factor. withoutBars paints out waveform bars,
 * and withFaintMarksDarkened deepens text too light to be found. splitAtWideGaps cuts a line of
 * words wherever a gap is wide. The images are drawn with QPainter or built from plain bars, so
 * the expected pixels and heights are known in advance.
 */
#include "capture/tesseract/faint_text.h"
#include "capture/tesseract/glyph_scale.h"
#include "capture/tesseract/line_splitting.h"
#include "capture/tesseract/polarity_normalisation.h"

#include "recognition_fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

namespace zix {
namespace {

int greyAt(const QImage& grey, int x, int y) {
    // Reads one byte straight from the scanline, so grey must be Format_Grayscale8 and (x, y) must
    // lie inside it; there is no bounds check.
    return grey.constScanLine(y)[x];
}

// A 200 x 80 image: `background`, an optional 120 x 50 box at (40, 15) with rounded
// corners, and a 4 x 30 "stroke" (a letter I) at (100, 25) on it.
QImage strokeImage(QColor background, std::optional<QColor> box, QColor stroke) {
    // The box has 6 px rounded corners drawn with antialiasing; both strokes are plain 4 x 30
    // rectangles.
    QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (box) {
        QPainterPath path;
        path.addRoundedRect(QRectF(40, 15, 120, 50), 6, 6);
        painter.fillPath(path, *box);
    }
    painter.fillRect(QRect(100, 25, 4, 30), stroke);
    // A second stroke off the box, in the same colour as the first.
    painter.fillRect(QRect(10, 25, 4, 30), stroke);
    return image;
}

TEST(PolarityNormalisation, TextEndsDarkOnWhiteWhateverItsColours) {
    const QColor dark(0x14, 0x1a, 0x26);
    const QColor amber(0xff, 0xbf, 0x0d);
    struct Case {
        const char* name;
        QColor background;
        std::optional<QColor> box;
        QColor stroke;
        // False where the stroke matches or nearly matches the window background: black on the
        // dark window, and white on white.
        bool strokeOffBoxVisible;  // the stroke at x 10 differs from the window background
    };
    const Case cases[] = {
            {"light on dark", dark, std::nullopt, Qt::white, true},
            {"dark on light", Qt::white, std::nullopt, Qt::black, true},
            {"dark on an amber badge", dark, amber, Qt::black, false},
            {"white on a grey button", Qt::white, QColor(0x60, 0x60, 0x60), Qt::white, false},
            {"orange on a dark panel", Qt::black, QColor(0x22, 0x22, 0x28),
             QColor(0xff, 0x9f, 0x1c), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage grey = normalisedPolarity(strokeImage(c.background, c.box, c.stroke));
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(grey.size(), QSize(200, 80));
        // Sample points: (180, 5) is outside the box, which spans x 40 to 159; (60, 40) is inside
        // the box clear of the stroke; (101, 40) is inside the stroke at x 100 to 103. Box and
        // window must both end near white, so a box never survives as a dark block.
        EXPECT_GT(greyAt(grey, 180, 5), 240) << "window background";
        EXPECT_GT(greyAt(grey, 60, 40), 240) << "inside the box, beside the stroke";
        EXPECT_LT(greyAt(grey, 101, 40), 100) << "stroke";
        if (c.strokeOffBoxVisible) {
            EXPECT_LT(greyAt(grey, 11, 40), 100) << "stroke off the box";
        }
    }
}

TEST(PolarityNormalisation, LargeBoldLettersAreNoBoxes) {
    // A bold "O", "0" and "-" as a window captured at twice its size shows them: filled
    // rings around a counter of the panel's colour, and a filled bar. The counters stay
    // light, the strokes and the bar dark.
    for (const int pixelSize : {40, 60, 80}) {
        SCOPED_TRACE(pixelSize);
        QFont font(QStringLiteral("Nimbus Sans"));
        font.setPixelSize(pixelSize);
        font.setBold(true);
        QImage drawn(4 * pixelSize, 2 * pixelSize, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(QColor(0x1b, 0x1e, 0x25));
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QFontMetrics metrics(font);
        // A baseline at 1.5 pixel sizes leaves room for the ascent above it in an image two pixel
        // sizes high.
        const int baseline = pixelSize * 3 / 2;
        painter.drawText(pixelSize / 2, baseline, QStringLiteral("O0-"));
        painter.end();
        // Doubling the drawing mimics a window captured at twice its size; the metrics below stay
        // in unscaled coordinates, so every point taken from them is multiplied by 2.
        const QImage image =
                drawn.scaled(drawn.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage grey = normalisedPolarity(image);
        ASSERT_FALSE(grey.isNull());
        const QRect letterO = metrics.boundingRect(QChar(u'O')).translated(pixelSize / 2, baseline);
        const QRect zero =
                metrics.boundingRect(QChar(u'0'))
                        .translated(pixelSize / 2 + metrics.horizontalAdvance("O"), baseline);
        for (const QRect& letter : {letterO, zero}) {
            // The doubled centre of the letter's bounding box lands in its hollow counter, which
            // must stay light rather than be filled as part of a box.
            const QPoint counter = letter.center() * 2;
            EXPECT_GT(greyAt(grey, counter.x(), counter.y()), 200) << "counter";
            // The stroke at the middle of the letter's left side.
            int darkest = 255;
            // Scans the centre row from the letter's left edge to its middle, a span that must
            // cross the left stroke.
            for (int x = 2 * letter.left(); x < 2 * letter.center().x(); ++x) {
                darkest = std::min(darkest, greyAt(grey, x, counter.y()));
            }
            EXPECT_LT(darkest, 60) << "stroke";
        }
        const QRect minus =
                metrics.boundingRect(QChar(u'-'))
                        .translated(pixelSize / 2 + metrics.horizontalAdvance("O0"), baseline);
        // The minus sign is a solid bar, so its centre must come out dark and not be taken for a
        // box background.
        EXPECT_LT(greyAt(grey, 2 * minus.center().x(), 2 * minus.center().y()), 60) << "minus";
    }
}

TEST(PolarityNormalisation, EmptyImagesGiveNothing) {
    EXPECT_TRUE(normalisedPolarity(QImage()).isNull());
}

// A white grey image with dark bars of the given heights, 8 px apart.
QImage bars(const std::vector<int>& heights) {
    // Each bar is 3 px wide on an 8 px pitch starting at x 10, with white margins on both sides,
    // and every bar ends on row 79.
    QImage grey(20 + 8 * static_cast<int>(heights.size()), 100, QImage::Format_Grayscale8);
    grey.fill(255);
    QPainter painter(&grey);
    for (size_t i = 0; i < heights.size(); ++i) {
        painter.fillRect(QRect(10 + 8 * static_cast<int>(i), 80 - heights[i], 3, heights[i]),
                         Qt::black);
    }
    return grey;
}

TEST(GlyphScale, MedianLetterHeightLeavesOutDotsAndAccents) {
    // "1:11.1" at 36 px: four digits 26 px high, three dots and a colon's two dots.
    EXPECT_EQ(medianGlyphHeight(bars({26, 4, 4, 26, 26, 4, 26, 4})), 26);
    // Whether or not the 2 px mark counts, the middle of the sorted heights is 7.
    EXPECT_EQ(medianGlyphHeight(bars({7, 7, 9, 7, 2, 9})), 7);
    // No bars, or a single dark pixel, leave nothing to measure, so no height is returned.
    EXPECT_EQ(medianGlyphHeight(bars({})), std::nullopt);
    QImage speck(50, 50, QImage::Format_Grayscale8);
    speck.fill(255);
    speck.setPixel(10, 10, 0);
    EXPECT_EQ(medianGlyphHeight(speck), std::nullopt);
}

TEST(GlyphScale, EnlargesSmallTextUpToFourTimesAndShrinksLargeText) {
    // The values are pinned case by case: 12 px doubles and 8 px triples, while 3 px stops at four
    // times; 24 and 25 px are left alone and 26 px is already shrunk; 44 px halves, 88 px
    // quarters, and a height of zero leaves the scale at 1.
    EXPECT_DOUBLE_EQ(recognitionScale(24), 1.0);
    EXPECT_DOUBLE_EQ(recognitionScale(25), 1.0);
    EXPECT_DOUBLE_EQ(recognitionScale(12), 2.0);
    EXPECT_DOUBLE_EQ(recognitionScale(8), 3.0);
    EXPECT_DOUBLE_EQ(recognitionScale(3), 4.0);
    EXPECT_DOUBLE_EQ(recognitionScale(0), 1.0);
    EXPECT_DOUBLE_EQ(recognitionScale(44), 0.5);
    EXPECT_DOUBLE_EQ(recognitionScale(88), 0.25);
    EXPECT_LT(recognitionScale(26), 1.0);
}

int darkestIn(const QImage& grey, const QRect& area) {
    // Bounds are inclusive through QRect's right() and bottom(), and an empty area returns 255.
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            darkest = std::min<int>(darkest, grey.constScanLine(y)[x]);
        }
    }
    return darkest;
}

// Letters 14 px high above a waveform: 60 bars 2 px wide, centred on one line, 10 to 70 px
// high; and a word of thin stems standing on their baseline, as small letters break up.
TEST(GlyphScale, WaveformBarsBesideTheTextAreNoLetters) {
    QImage grey(700, 200, QImage::Format_Grayscale8);
    grey.fill(255);
    QPainter painter(&grey);
    // Eight 8 x 14 blocks stand for letters on rows 10 to 23.
    for (int letter = 0; letter < 8; ++letter) {
        painter.fillRect(QRect(10 + 12 * letter, 10, 8, 14), Qt::black);
    }
    // Every stem ends on row 23, the letters' baseline: the first is a full 14 px high, the next
    // four 10 px and the last 4 px.
    const QRect stems[] = {{150, 10, 2, 14}, {154, 14, 2, 10}, {158, 14, 2, 10},
                           {162, 14, 2, 10}, {166, 14, 2, 10}, {170, 20, 2, 4}};
    for (const QRect& stem : stems) {
        painter.fillRect(stem, Qt::black);
    }
    for (int bar = 0; bar < 60; ++bar) {
        // Heights run from 10 to 70 px; bar 1, for instance, is 10 + 37 = 47 px high and covers
        // rows 107 to 153 around row 130, and all bars fit within rows 95 to 164.
        const int height = 10 + (bar * 37) % 61;
        painter.fillRect(QRect(10 + 5 * bar, 130 - height / 2, 2, height), Qt::black);
    }
    painter.end();

    // The 60 bars outnumber the letters, yet the median stays at the 14 px letter height.
    EXPECT_EQ(medianGlyphHeight(grey), 14);
    const PreparedGlyphs prepared = withoutBars(grey);
    EXPECT_EQ(prepared.medianHeight, 14);
    const auto darkIn = [&](const QRect& area) { return darkestIn(prepared.grey, area) < 128; };
    // Rows 90 to 169 hold the whole waveform and no text, so no pixel there may stay darker than
    // 128.
    EXPECT_FALSE(darkIn(QRect(0, 90, 700, 80))) << "the waveform is painted out";
    EXPECT_TRUE(darkIn(QRect(10, 10, 8, 14))) << "letters stay";
    for (const QRect& stem : stems) {
        // The short stems are kept: they sit on the letters' baseline, unlike the bars, which are
        // centred on one row.
        EXPECT_TRUE(darkIn(stem)) << "stems on a baseline stay";
    }
    // A waveform alone holds no letter to measure, so nothing to read.
    EXPECT_EQ(medianGlyphHeight(grey.copy(0, 90, 700, 80)), std::nullopt);
}

TEST(FaintText, GreyTextOnNearBlackIsDeepenedAndBrightTextKept) {
    QImage image(400, 60, QImage::Format_RGB32);
    // A near-black 0x1e background; the bright word is 0xe0 and the faint counter 0x77, both at 18
    // px.
    image.fill(QColor(0x1e, 0x1e, 0x20));
    {
        QPainter painter(&image);
        QFont font = painter.font();
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(QColor(0xe0, 0xe0, 0xe0));
        painter.drawText(QPointF(10, 38), QStringLiteral("Plastic"));
        painter.setPen(QColor(0x77, 0x77, 0x77));
        painter.drawText(QPointF(200, 38), QStringLiteral("0:21.22"));
    }
    const QImage normalised = normalisedPolarity(image);
    const QRect bright(0, 0, 150, 60);
    const QRect faint(190, 0, 210, 60);
    // A precondition: after normalisation the faint counter has no pixel below 128, and darkening
    // must then bring some pixel to 60 or darker.
    ASSERT_GE(darkestIn(normalised, faint), 128);  // too light for a line to be found
    const QImage darkened = withFaintMarksDarkened(normalised);
    EXPECT_LE(darkestIn(darkened, faint), 60);
    // The bright part, x 0 to 149, must come back unchanged pixel for pixel.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 150; ++x) {
            ASSERT_EQ(darkened.pixel(x, y), normalised.pixel(x, y));
        }
    }
    EXPECT_EQ(darkestIn(darkened, bright), darkestIn(normalised, bright));
    // Nothing faint: the same page comes back.
    const QImage plain = normalisedPolarity(image.copy(bright));
    EXPECT_EQ(withFaintMarksDarkened(plain), plain);
    EXPECT_TRUE(withFaintMarksDarkened(QImage()).isNull());
}

RecognizedWord word(const char* text, int left, int width) {
    // Every word is 20 px high at y 10 with confidence 0.9, so only left and width vary.
    return RecognizedWord{QString::fromUtf8(text), 0.9f, QRect(left, 10, width, 20)};
}

TEST(LineSplitting, CutsOnlyWhereTheGapExceedsOneAndAHalfLineHeights) {
    // Line height 20: a gap of 30 px stays, 31 px cuts.
    const std::vector<RecognizedWord> words = {word("Alors", 0, 50), word("on", 60, 20),
                                               word("danse", 110, 50), word("1:23.4", 191, 60),
                                               word("-2:01.5", 300, 70)};
    const auto pieces = splitAtWideGaps(words, 20);
    ASSERT_EQ(pieces.size(), 3u);
    ASSERT_EQ(pieces[0].size(), 3u);
    EXPECT_EQ(pieces[1].front().text, "1:23.4");
    EXPECT_EQ(pieces[2].front().text, "-2:01.5");
    // An empty word list yields no pieces, not one empty piece.
    EXPECT_TRUE(splitAtWideGaps({}, 20).empty());
}

// Words of 20 px high, each followed by the gap (px) before the next one.
struct SpacedWord {
    const char* text;
    int gapAfter;
};

std::vector<RecognizedWord> spacedWords(const std::vector<SpacedWord>& spaced) {
    std::vector<RecognizedWord> words;
    int left = 0;
    for (const SpacedWord& entry : spaced) {
        // Each word is 10 px per UTF-16 code unit of its text, e.g. "Alors" is 50 px wide, and the
        // next word starts after that width plus the gap.
        const int width = 10 * static_cast<int>(QString::fromUtf8(entry.text).size());
        words.push_back(word(entry.text, left, width));
        left += width + entry.gapAfter;
    }
    return words;
}

QStringList piecesOf(const std::vector<std::vector<RecognizedWord>>& pieces) {
    QStringList texts;
    for (const auto& piece : pieces) {
        QStringList words;
        for (const RecognizedWord& each : piece) {
            words << each.text;
        }
        // The words of a piece are joined with single spaces, so each piece compares as one
        // string.
        texts << words.join(QLatin1Char(' '));
    }
    return texts;
}

TEST(LineSplitting, CutsCountersOffTheirNeighboursBeyondSixTenthsOfTheirHeight) {
    // Words and counters 20 px high, line height 20: a counter leaves its neighbour beyond
    // 12 px, other words only beyond 30 px.
    const struct {
        std::vector<SpacedWord> words;
        QStringList pieces;
    } cases[] = {
            {{{"0:03.53", 18}, {"-3:16.51", 18}, {"<", 8}, {"Am", 0}},
             {"0:03.53", "-3:16.51", "< Am"}},
            {{{"0:03.77", 18}, {"-3:16.27", 18}, {"143.25", 0}}, {"0:03.77", "-3:16.27", "143.25"}},
            {{{"Alors", 8}, {"on", 8}, {"danse", 18}, {"0:27.48", 0}},
             {"Alors on danse", "0:27.48"}},
            {{{"Plastic", 8}, {"Bertrand", 13}, {"3:20", 0}}, {"Plastic Bertrand", "3:20"}},
            {{{"Plastic", 8}, {"Bertrand", 12}, {"3:20", 0}}, {"Plastic Bertrand 3:20"}},
            {{{"Remix", 8}, {"12:34", 8}, {"Edit", 0}}, {"Remix 12:34 Edit"}},
            {{{"Alors", 18}, {"on", 25}, {"danse", 0}}, {"Alors on danse"}},
            {{{"-", 4}, {"3:16.51", 0}}, {"- 3:16.51"}},
    };
    for (const auto& entry : cases) {
        // Worked through: "Bertrand" followed 13 px later by the counter "3:20" exceeds 0.6 × 20 =
        // 12 and cuts, while 12 px does not; "Remix 12:34 Edit" stays whole with 8 px gaps; plain
        // words 18 and 25 px apart stay joined, since only gaps over 30 px cut them; "<" and "Am"
        // stay together after the 18 px cuts around the counters.
        EXPECT_EQ(piecesOf(splitAtWideGaps(spacedWords(entry.words), 20)), entry.pieces);
    }
}

}  // namespace
}  // namespace zix
