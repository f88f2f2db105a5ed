#include "capture/reading/deck_reading.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "recognition_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

namespace zix {
namespace {

// A crop of a real Mixxx window (LateNight skin, 1920 x 1080): deck 1 with its title, artist
// and grey counters, and below it the library listing the same track among others.
QImage deckAndLibrary() {
    const QImage image(QStringLiteral(ZIX_MIXXX_DATA_DIR "/latenight-deck-and-library.png"));
    EXPECT_FALSE(image.isNull());
    return image;
}

std::vector<CatalogTrack> libraryCatalog() {
    return {
            {"plane", QStringLiteral(u"Ça plane pour moi"), "Plastic Bertrand"},
            {"plane-live", QStringLiteral(u"Ça plane pour moi (Live)"), "Plastic Bertrand"},
            {"ete", QStringLiteral(u"L’été indien"), "Joe Dassin"},
            {"derniere", QStringLiteral(u"Dernière danse"), "Indila"},
            {"lucky", "Get Lucky (Radio Edit)", "Daft Punk"},
            {"lucky-short", "Get Lucky", "Daft Punk"},
            {"queen", QStringLiteral(u"Don’t Stop Me Now"), "Queen"},
    };
}

// Regions in pixels of the 940 x 400 crop, top-left origin.
Rect region(double left, double top, double width, double height) {
    return Rect{left / 940, 1 - (top + height) / 400, width / 940, height / 400};
}

TEST(RealSkin, ALibraryInTheRegionIsNeverTheDeck) {
    TesseractRecognizer recognizer;
    const CatalogMatcher matcher(libraryCatalog());
    const QImage image = deckAndLibrary();
    const struct {
        const char* name;
        Rect area;
        std::optional<QString> track;
    } cases[] = {
            // The deck and the whole library: the deck's own title and artist.
            {"deck and library", region(0, 0, 940, 400), QStringLiteral("plane")},
            // The library alone, its rows a table.
            {"library", region(290, 260, 650, 140), std::nullopt},
            // Two rows reached by the region's edge: a row is no deck either.
            {"two library rows", region(290, 286, 650, 42), std::nullopt},
            {"one library row", region(290, 350, 650, 20), std::nullopt},
    };
    for (const auto& entry : cases) {
        const auto deck = readDeck(image, entry.area, matcher, false, recognizer);
        ASSERT_TRUE(deck.ok()) << entry.name;
        const std::optional<QString> id =
                deck.value().track ? std::optional<QString>(deck.value().track->id) : std::nullopt;
        EXPECT_EQ(id, entry.track) << entry.name;
    }
}

// Grey counters (#777777 on #1E1E20) beside a bright title, above the deck's buttons and
// waveform, with the track's duration under them: the counters read exactly, the duration
// is no counter.
TEST(RealSkin, FaintCountersReadExactly) {
    TesseractRecognizer recognizer;
    const CatalogMatcher matcher(libraryCatalog());
    const auto deck =
            readDeck(deckAndLibrary(), region(0, 0, 940, 220), matcher, false, recognizer);
    ASSERT_TRUE(deck.ok());
    ASSERT_TRUE(deck.value().track.has_value());
    EXPECT_EQ(deck.value().track->id, QStringLiteral("plane"));
    EXPECT_EQ(deck.value().clocks, (std::vector<double>{21.22, -178.81}));
}

// Deck 1 of a real Mixxx window (Tango skin, 1280 x 800; a 440 x 90 crop): the row of
// effect buttons above it, then "Ça plane pour moi" with its counters, "by Plastic Bertrand"
// and the duration. The "Ç" lies 4 px from the window's edge and its top 27.8 px into the
// crop; a crop whose top edge grazes it loses the letter ("a plane pour moi").
TEST(RealSkin, ATitleAFewPixelsFromTheRegionsEdgeKeepsItsLetters) {
    TesseractRecognizer recognizer;
    const CatalogMatcher matcher(libraryCatalog());
    const QImage image(QStringLiteral(ZIX_MIXXX_DATA_DIR "/tango-deck-title-at-edge.png"));
    ASSERT_FALSE(image.isNull());
    const auto area = [](double left, double top, double width, double height) {
        return Rect{left / 440, 1 - (top + height) / 90, width / 440, height / 90};
    };
    const struct {
        const char* name;
        Rect area;
    } cases[] = {
            // What the window's content gives: 3 px kept above the title, reaching into the
            // line above.
            {"three pixels above the title", area(0, 24.8, 438, 50.8)},
            {"a margin above", area(0, 20, 438, 55.6)},
    };
    for (const auto& entry : cases) {
        const auto deck = readDeck(image, entry.area, matcher, false, recognizer);
        ASSERT_TRUE(deck.ok()) << entry.name;
        ASSERT_TRUE(deck.value().track.has_value())
                << entry.name << ": " << deck.value().unmatchedText.toStdString();
        EXPECT_EQ(deck.value().track->id, QStringLiteral("plane")) << entry.name;
        EXPECT_EQ(deck.value().clocks, (std::vector<double>{0.0, -200.03})) << entry.name;
    }
}

}  // namespace
}  // namespace zix
