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
    const auto deck = readDeck(deckAndLibrary(), region(0, 0, 940, 220), matcher, false,
                               recognizer);
    ASSERT_TRUE(deck.ok());
    ASSERT_TRUE(deck.value().track.has_value());
    EXPECT_EQ(deck.value().track->id, QStringLiteral("plane"));
    EXPECT_EQ(deck.value().clocks, (std::vector<double>{21.22, -178.81}));
}

}  // namespace
}  // namespace zix
