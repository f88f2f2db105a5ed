/*
 * Checks that the Tesseract-based recognizer reads large deck text exactly, with letters from
 * about 40 to 80 px high. The main test draws each fixture deck at every height in two ways:
 * directly, and as a half-height drawing doubled with smooth filtering. Every title, artist and
 * counter must be among the recognized lines, and readDeck must match the title against a catalog
 * built from the same decks and find two clocks. A bold variant painted here checks only the
 * recognized lines. The last two tests check that the height table really yields large letters
 * that the recognizer shrinks, and that boxes fit the largest drawing.
 */
#include "box_checks.h"
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/glyph_scale.h"
#include "capture/tesseract/polarity_normalisation.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "dj_layout.h"
#include "recognition_fixtures.h"
#include "selfcheck/deck_drawing.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace zix {
namespace {

using testing_fixtures::DjDeck;
using testing_fixtures::drawDjDeck;
using testing_fixtures::oneApostrophe;
using testing_fixtures::textsOf;

// The titles mix typographic apostrophes and accented letters. The counters vary in shape: one or
// two minute digits, one or two decimals, and a remaining time over ten minutes.
const std::vector<DjDeck> kDecks = {
        {"L’été indien", "Joe Dassin", "00:20.0", "-03:41.4"},
        {"Pour que tu m’aimes encore", "Céline Dion", "12:00.00", "-1:02.50"},
        {"Get Lucky (Radio Edit)", "Daft Punk feat. Pharrell Williams", "00:00.0", "-13:41.7"},
        {"Dernière danse", "Indila", "0:59.99", "-2:00.01"},
};

// Each deck's title serves as both the catalog id and the title, so the readDeck checks can
// compare the matched id with deck.title directly.
std::vector<CatalogTrack> catalog() {
    std::vector<CatalogTrack> tracks;
    for (const DjDeck& deck : kDecks) {
        tracks.push_back({deck.title, deck.title, deck.artist});
    }
    return tracks;
}

// A window captured at twice its points: the text is drawn at half the size and enlarged,
// so its edges are blurred, which large letters read worst with.
QImage capturedAtTwice(const DjDeck& deck, int textHeight) {
    // Integer halving works here because every height in kTextHeights is even, so 112 is drawn at
    // 56 before the whole image is doubled.
    const QImage drawn = drawDjDeck(deck, textHeight / 2);
    return drawn.scaled(drawn.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Text heights whose letters (capitals and digits) are about 40, 54 and 80 px high.
const int kTextHeights[] = {56, 76, 112};

// Runs 3 heights × 2 capture kinds × 4 decks, giving 24 images. Each image is recognized once
// directly and once more through readDeck.
TEST(LargeText, TitlesArtistsAndCountersExact) {
    TesseractRecognizer recognizer;
    const CatalogMatcher matcher(catalog());
    for (const int height : kTextHeights) {
        for (const bool enlarged : {false, true}) {
            for (const DjDeck& deck : kDecks) {
                const QImage image =
                        enlarged ? capturedAtTwice(deck, height) : drawDjDeck(deck, height);
                const auto observations = recognizer.recognize(image);
                ASSERT_TRUE(observations.ok());
                const QStringList texts = textsOf(observations.value());
                // On any failure in this iteration, the height, the capture kind and every
                // recognized line are reported, so a miss shows what was read instead.
                SCOPED_TRACE(testing::Message()
                             << height << " px" << (enlarged ? " enlarged: " : ": ")
                             << texts.join(" | ").toStdString());
                for (const QString& line :
                     {deck.title, deck.artist, deck.elapsed, deck.remaining}) {
                    // The expected line goes through oneApostrophe like the recognized texts, so
                    // "L’été indien" compares equal to a reading with a straight apostrophe.
                    EXPECT_TRUE(texts.contains(oneApostrophe(line))) << line.toStdString();
                }
                // The unit rectangle covers the whole image. The title must resolve to its own
                // catalog entry, and both counters must come back as clocks.
                const auto read = readDeck(image, Rect{0, 0, 1, 1}, matcher, false, recognizer);
                ASSERT_TRUE(read.ok());
                ASSERT_TRUE(read.value().track);
                EXPECT_EQ(read.value().track->id, deck.title);
                EXPECT_EQ(read.value().clocks.size(), 2u);
            }
        }
    }
}

// Bold title and counters as the deck simulator draws them, captured at twice the window's
// size: the counters' zeros are filled rings, the minus sign a filled bar.
QImage boldCountersAtTwice(const DjDeck& deck, int textHeight) {
    // Layout in units of h, half the requested height: a 20h × 3h canvas, the title baseline at
    // 1.2h, both counters at 2.5h, and the remaining time starting at 12h. For 112, h is 56, the
    // canvas is 1120 × 168, and the scaled image is 2240 × 336.
    const int h = textHeight / 2;
    QImage drawn(20 * h, 3 * h, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(QColor(0x1b, 0x1e, 0x25));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = helveticaFont(h);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xf4, 0xf5, 0xf7));
    painter.drawText(QPointF(h / 2, 1.2 * h), deck.title);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(h / 2, 2.5 * h), deck.elapsed);
    painter.setPen(QColor(0xff, 0x86, 0x7c));
    painter.drawText(QPointF(12 * h, 2.5 * h), deck.remaining);
    painter.end();
    return drawn.scaled(drawn.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// No artist is painted and readDeck is not called, so only the title and the two counters are
// checked.
TEST(LargeText, BoldTitlesAndCountersExact) {
    TesseractRecognizer recognizer;
    for (const int height : kTextHeights) {
        for (const DjDeck& deck : kDecks) {
            const auto observations = recognizer.recognize(boldCountersAtTwice(deck, height));
            ASSERT_TRUE(observations.ok());
            const QStringList texts = textsOf(observations.value());
            SCOPED_TRACE(testing::Message()
                         << height << " px: " << texts.join(" | ").toStdString());
            for (const QString& line : {deck.title, deck.elapsed, deck.remaining}) {
                EXPECT_TRUE(texts.contains(oneApostrophe(line))) << line.toStdString();
            }
        }
    }
}

// The tolerance is 10 % of each expected height, so the 112 drawing must measure between 72 and 88
// px. A recognitionScale below one shows the recognizer shrinks each of these drawings before
// reading.
TEST(LargeText, LetterHeightsOfTheFixturesAreLarge) {
    // Keeps the table above honest: these drawings are the large text being tested.
    const double expected[] = {40, 54, 80};
    for (size_t i = 0; i < std::size(kTextHeights); ++i) {
        const auto glyph =
                medianGlyphHeight(normalisedPolarity(drawDjDeck(kDecks[0], kTextHeights[i])));
        ASSERT_TRUE(glyph);
        EXPECT_NEAR(*glyph, expected[i], 0.1 * expected[i]);
        EXPECT_LT(recognitionScale(*glyph), 1.0);
    }
}

// For height 112 the three tolerances come to 11.2, 22.4 and 11.2 px.
TEST(LargeText, BoxesReferToTheUnshrunkImage) {
    // Shrunk about five times, so a page pixel is about five image pixels.
    const int height = 112;
    testing_fixtures::expectBoxesFitTheDrawing(kDecks[0], height,
                                               {0.1 * height, 0.2 * height, 0.1 * height});
}

}  // namespace
}  // namespace zix
