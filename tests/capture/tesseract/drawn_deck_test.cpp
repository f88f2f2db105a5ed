/*
 * Draws synthetic deck images and checks that the real Tesseract recogniser, and readDeck on top
 * of it, read back the title, artist, counters and master flag that were drawn. Each test either
 * inspects the raw recognised lines through textsOf, or calls readDeck with a region in normalised
 * coordinates whose origin is the lower-left corner, the four-track catalogue and a flag that
 * allows the master reading. The cases cover separate and combined metadata, tenth and millisecond
 * counters, the amber master badge and its colour test, and four decks read at once from one
 * canvas with one shared recogniser. They also cover regions that leave text out or lie outside
 * the image.
 */
#include "capture/reading/deck_reading.h"
#include "capture/reading/master_indicator.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "recognition_fixtures.h"
#include "selfcheck/deck_drawing.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include <array>
#include <future>

namespace zix {
namespace {

using testing_fixtures::oneApostrophe;
using testing_fixtures::textsOf;

// Four tracks, two of them with a typographic apostrophe; the four-deck test draws entry i into
// region i, so their order matters.
const std::vector<CatalogTrack> kCatalog = {
        {QStringLiteral("lucky"), QStringLiteral("Get Lucky"), QStringLiteral("Daft Punk")},
        {QStringLiteral("danse"), QStringLiteral("Alors on danse"), QStringLiteral("Stromae")},
        {QStringLiteral("indien"), QStringLiteral("L’été indien"), QStringLiteral("Joe Dassin")},
        {QStringLiteral("encore"), QStringLiteral("Pour que tu m’aimes encore"),
         QStringLiteral("Céline Dion")},
};

// Fields go to DeckDrawing in the order title, artist, combined, counter, master; with combined
// set the deck shows "artist - title" as one line, as the combined test expects.
DeckDrawing deckOf(const CatalogTrack& track, const QString& counter, bool combined = false,
                   bool master = false) {
    return DeckDrawing{track.title, track.artist, combined, counter, master};
}

TEST(DrawnDeck, HelveticaIsNimbusSansAtPixelSizes) {
    // The Helvetica request must resolve to Nimbus Sans at exactly 36 px, so the drawn decks use
    // the same face and size wherever the tests run; on failure the family actually picked is
    // printed.
    const QFont font = helveticaFont(36);
    EXPECT_TRUE(QFontInfo(font).family().startsWith("Nimbus Sans")) << QFontInfo(font).family();
    EXPECT_EQ(QFontInfo(font).pixelSize(), 36);
    const QImage image = drawDeckImage(deckOf(kCatalog[0], "00:30.0", false, true));
    EXPECT_EQ(image.size(), QSize(1000, 280));
    // Background, and the amber badge from (680, 195) to (900, 250), lower-left origin.
    const QRgb background = QColor::fromRgbF(0.08f, 0.10f, 0.15f).rgb();
    EXPECT_EQ(image.pixel(5, 5), background);
    // Row 280 - 248 = 32 is the point 248 px above the bottom, inside the badge's 195 to 250 band;
    // x 683 lies 3 px inside its left edge and x 678 lies 2 px outside it, so the two pixels
    // straddle that edge.
    EXPECT_EQ(image.pixel(683, 280 - 248), QColor::fromRgbF(1.0f, 0.75f, 0.05f).rgb());
    EXPECT_EQ(image.pixel(678, 280 - 248), background);
}

TEST(DrawnDeck, ReadsSeparateMetadataCountersAndMaster) {
    TesseractRecognizer recognizer;
    const struct {
        const char* counter;
        double seconds;
    } frames[] = {{"00:30.0", 30.0}, {"00:31.2", 31.2}, {"00:32.4", 32.4}};
    for (const CatalogTrack& track : kCatalog) {
        for (const auto& frame : frames) {
            SCOPED_TRACE(track.id + QStringLiteral(" ") + frame.counter);
            const QImage image = drawDeckImage(deckOf(track, frame.counter, false, true));
            const auto lines = recognizer.recognize(image);
            ASSERT_TRUE(lines.ok());
            const QStringList texts = textsOf(lines.value());
            // The recognised text is compared with oneApostrophe of the stored value, as is every
            // title and artist check in this file.
            EXPECT_TRUE(texts.contains(oneApostrophe(track.title))) << texts.join(" | ");
            EXPECT_TRUE(texts.contains(oneApostrophe(track.artist))) << texts.join(" | ");
            EXPECT_TRUE(texts.contains(frame.counter)) << texts.join(" | ");
            EXPECT_TRUE(texts.contains("MASTER")) << texts.join(" | ");

            // Rect{0, 0, 1, 1} is the whole image, and the fourth argument allows a master
            // reading, so with the badge drawn the result must come back with master set and
            // exactly one clock.
            const auto deck = readDeck(image, Rect{0, 0, 1, 1}, kCatalog, true, recognizer);
            ASSERT_TRUE(deck.ok());
            EXPECT_EQ(deck.value().track, track);
            EXPECT_EQ(deck.value().clocks, std::vector<double>{frame.seconds});
            EXPECT_TRUE(deck.value().master);
        }
    }
}

TEST(DrawnDeck, ReadsCombinedMetadataAndMillisecondCounters) {
    TesseractRecognizer recognizer;
    for (const CatalogTrack& track : kCatalog) {
        SCOPED_TRACE(track.id);
        // The combined layout puts both counters on one line; "-04:15.875" is a negative remaining
        // time of 4 × 60 + 15.875 = 255.875 s.
        const QImage image = drawDeckImage(deckOf(track, "00:30.125 / -04:15.875", true));
        const auto lines = recognizer.recognize(image);
        ASSERT_TRUE(lines.ok());
        const QStringList texts = textsOf(lines.value());
        EXPECT_TRUE(texts.contains(oneApostrophe(track.artist + " - " + track.title)))
                << texts.join(" | ");
        EXPECT_TRUE(texts.contains("00:30.125 / -04:15.875")) << texts.join(" | ");

        const auto deck = readDeck(image, Rect{0, 0, 1, 1}, kCatalog, true, recognizer);
        ASSERT_TRUE(deck.ok());
        EXPECT_EQ(deck.value().track, track);
        EXPECT_EQ(deck.value().clocks, (std::vector<double>{30.125, -255.875}));
        // deckOf leaves master off by default, so no badge is drawn, and master stays false even
        // though it is allowed.
        EXPECT_FALSE(deck.value().master);
    }
}

// The MASTER word of a drawn deck, or nothing.
std::optional<TextObservation> masterLine(const std::vector<TextObservation>& observations) {
    for (const TextObservation& observation : observations) {
        // Only the top candidate of each observation is checked, observations with no candidates
        // are skipped, and the first match is returned.
        if (!observation.candidates.empty() && observation.candidates[0].text == "MASTER") {
            return observation;
        }
    }
    return std::nullopt;
}

TEST(DrawnDeck, MasterOnAmberIsItsOwnLineAndPassesTheColourTest) {
    TesseractRecognizer recognizer;
    const QImage image = drawDeckImage(deckOf(kCatalog[0], "00:30.0", false, true));
    const auto lines = recognizer.recognize(image);
    ASSERT_TRUE(lines.ok());
    const auto master = masterLine(lines.value());
    ASSERT_TRUE(master);
    EXPECT_GE(master->candidates[0].confidence, 0.6f);
    // The box lies on the badge at (680, 195) to (900, 250) from the lower-left corner.
    EXPECT_GT(master->box.x * 1000, 680);
    EXPECT_LT((master->box.x + master->box.width) * 1000, 900);
    EXPECT_GT(master->box.y * 280, 195);
    EXPECT_LT((master->box.y + master->box.height) * 280, 250);
    EXPECT_TRUE(activeMasterColor(image, master->box));

    // With master not allowed, readDeck reports false even though the badge passes the colour
    // test, while the track is still matched.
    const auto notAllowed = readDeck(image, Rect{0, 0, 1, 1}, kCatalog, false, recognizer);
    ASSERT_TRUE(notAllowed.ok());
    EXPECT_FALSE(notAllowed.value().master);
    EXPECT_EQ(notAllowed.value().track, kCatalog[0]);
}

TEST(DrawnDeck, MasterOnTheDarkBackgroundFailsTheColourTest) {
    TesseractRecognizer recognizer;
    // Drawn without a badge; the word MASTER is then painted in white straight onto the dark
    // background.
    QImage image = drawDeckImage(deckOf(kCatalog[0], "00:30.0"));
    {
        // The painter lives in its own block, so it finishes painting when destroyed, before the
        // image is recognised.
        QPainter painter(&image);
        painter.setFont(helveticaFont(34));
        painter.setPen(Qt::white);
        // The baseline sits at row 280 - 208 = 72, i.e. 208 px up from the bottom, within the band
        // the badge would cover.
        painter.drawText(QPointF(695, 280 - 208), QStringLiteral("MASTER"));
    }
    const auto lines = recognizer.recognize(image);
    ASSERT_TRUE(lines.ok());
    const auto master = masterLine(lines.value());
    ASSERT_TRUE(master);
    // The word is read, but its box is not on amber, so even with master allowed readDeck reports
    // false.
    EXPECT_FALSE(activeMasterColor(image, master->box));
    const auto deck = readDeck(image, Rect{0, 0, 1, 1}, kCatalog, true, recognizer);
    ASSERT_TRUE(deck.ok());
    EXPECT_FALSE(deck.value().master);
}

TEST(DrawnDeck, FourDeckCanvasRegionsReadInParallel) {
    TesseractRecognizer recognizer;
    // In lower-left coordinates the first two regions have y 0.5 and so are the top-left and
    // top-right quarters, and the last two are the bottom quarters; deck i is expected in region
    // i.
    const std::array<Rect, 4> regions = {Rect{0, 0.5, 0.5, 0.5}, Rect{0.5, 0.5, 0.5, 0.5},
                                         Rect{0, 0, 0.5, 0.5}, Rect{0.5, 0, 0.5, 0.5}};
    // One matcher, built once from the catalogue, is shared by the four reading tasks, as is the
    // recogniser.
    const CatalogMatcher matcher(kCatalog);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // Frame 2 gives 32.525 elapsed and 13.475 remaining; "%06.3f" renders them as "32.525" and
        // "13.475", so the counter reads "00:32.525 / -04:13.475".
        const double elapsed = 30.125 + 1.2 * frame;
        const double remaining = 15.875 - 1.2 * frame;
        const QString counter = QString::asprintf("00:%06.3f / -04:%06.3f", elapsed, remaining);
        std::array<DeckDrawing, 4> decks;
        for (int deck = 0; deck < 4; ++deck) {
            // Odd-numbered decks use the combined layout and even ones separate lines, so both
            // layouts are read from the same canvas.
            decks[deck] = deckOf(kCatalog[deck], counter, deck % 2 == 1);
        }
        const QImage canvas = drawFourDeckCanvas(decks);

        std::array<std::future<Result<DeckObservation>>, 4> readings;
        for (int deck = 0; deck < 4; ++deck) {
            // Everything is captured by reference except deck, which is copied so that each task
            // keeps its own index while the loop moves on; all four tasks run at once on the same
            // canvas and recogniser.
            readings[deck] = std::async(std::launch::async, [&, deck] {
                return readDeck(canvas, regions[deck], matcher, false, recognizer);
            });
        }
        for (int deck = 0; deck < 4; ++deck) {
            SCOPED_TRACE(deck + 1);
            const auto observation = readings[deck].get();
            ASSERT_TRUE(observation.ok());
            EXPECT_EQ(observation.value().track, kCatalog[deck]);
            ASSERT_EQ(observation.value().clocks.size(), 2u);
            // A tolerance is used rather than equality because elapsed is computed in binary
            // floating point, while the reading comes from the printed decimals.
            EXPECT_NEAR(observation.value().clocks[0], elapsed, 1e-9);
            // The remaining time is negative and includes the four minutes: frame 0 expects -(240
            // + 15.875) = -255.875.
            EXPECT_NEAR(observation.value().clocks[1], -(4 * 60 + remaining), 1e-9);
            EXPECT_FALSE(observation.value().master);
        }
    }
}

TEST(DrawnDeck, RegionRulesWithTheRealRecogniser) {
    TesseractRecognizer recognizer;
    const QImage image = drawDeckImage(deckOf(kCatalog[2], "00:30.125 / -04:15.875"));

    const auto whole = readDeck(image, Rect{0, 0, 1, 1}, kCatalog, false, recognizer);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value().track, kCatalog[2]);
    EXPECT_EQ(whole.value().clocks, (std::vector<double>{30.125, -255.875}));

    // The top 40% (rows 0 to 111) holds the title alone, from the very first row.
    const QImage top = image.copy(0, 0, 1000, 112);
    const auto topLines = recognizer.recognize(top);
    ASSERT_TRUE(topLines.ok());
    EXPECT_EQ(textsOf(topLines.value()), QStringList{oneApostrophe(kCatalog[2].title)});
    const auto topDeck = readDeck(image, Rect{0, 0.6, 1, 0.4}, kCatalog, false, recognizer);
    ASSERT_TRUE(topDeck.ok());
    // The title alone matches no track, so track is empty, and no counter lies in the band either.
    EXPECT_FALSE(topDeck.value().track);  // the artist is not in it
    EXPECT_TRUE(topDeck.value().clocks.empty());

    // A y of 1.2 puts the whole region above the image, so cropping fails with domain "Crop" and
    // code 1 instead of returning an empty reading.
    const auto outside = readDeck(image, Rect{0, 1.2, 1, 0.4}, kCatalog, false, recognizer);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().domain, "Crop");
    EXPECT_EQ(outside.error().code, 1);
}

}  // namespace
}  // namespace zix
