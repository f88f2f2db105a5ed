/*
 * Measures the real Tesseract recogniser on drawn deck panels at text heights from 10 to 36 px.
 * From 12 px up, every title, artist and counter must be read exactly, the counter values must
 * parse to the expected seconds, and readDeck must match the corpus track. Below 12 px, exact
 * lines are only counted and printed. A second test checks that titles with accented capitals
 * still match, and a third that boxes fit the drawing when small text is enlarged before
 * recognition.
 */
#include "box_checks.h"
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "core/clock_reading.h"
#include "dj_layout.h"
#include "recognition_fixtures.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "selfcheck/deck_drawing.h"

#include <algorithm>
#include <iostream>

namespace zix {
namespace {

using testing_fixtures::DjDeck;
using testing_fixtures::drawDjDeck;
using testing_fixtures::oneApostrophe;
using testing_fixtures::textsOf;

// `clocks` holds the counters' values in signed seconds, with the remaining time negative:
// "-04:15.875" is −255.875.
struct CorpusTrack {
    DjDeck deck;
    std::vector<double> clocks;
};

// Accents, apostrophes, brackets, a comma as decimal separator, one to three fraction digits.
const std::vector<CorpusTrack> kCorpus = {
        {{"L’été indien", "Joe Dassin", "00:30.125", "-04:15.875"}, {30.125, -255.875}},
        {{"Pour que tu m’aimes encore", "Céline Dion", "12:00.00", "-1:02.50"}, {720.0, -62.5}},
        {{"Get Lucky (Radio Edit)", "Daft Punk feat. Pharrell Williams", "03:41.960", "-00:08.040"},
         {221.96, -8.04}},
        {{"Don’t Stop Me Now", "Queen", "0:07.25", "-3:26.75"}, {7.25, -206.75}},
        {{"Dernière danse", "Indila", "0:59.99", "-2:00.01"}, {59.99, -120.01}},
        {{"Foule sentimentale", "Alain Souchon", "3:05,60", "-1:20,40"}, {185.6, -80.4}},
        {{"Bande organisée", "Jul, SCH, Naps", "1:34,25", "-2:41,75"}, {94.25, -161.75}},
        {{"Mistral gagnant", "Renaud", "1:02,5", "-3:57,5"}, {62.5, -237.5}},
};

// The English model often wins words that start with an accented capital and reads them
// without the accent; the matcher folds accents, so these decks must still be recognised.
const std::vector<DjDeck> kAccentedCapitals = {
        {"Sous le ciel de Paris", "Édith Piaf", "0:33.3", "-3:33.3"},
        {"Ça m’énerve", "Helmut Fritz", "0:05.0", "-3:10.0"},
};

const int kTextHeights[] = {10, 12, 14, 16, 18, 20, 24, 28, 32, 36};
// Heights below this are measured but never asserted.
constexpr int kExactFrom = 12;

// Each track's id is its index in kCorpus as a string, so test 1 can compare with
// corpusCatalog()[i].
std::vector<CatalogTrack> corpusCatalog() {
    std::vector<CatalogTrack> catalog;
    for (size_t i = 0; i < kCorpus.size(); ++i) {
        catalog.push_back({QString::number(i), kCorpus[i].deck.title, kCorpus[i].deck.artist});
    }
    return catalog;
}

// Both lists must have the same length and agree within 1e-9 at each position.
bool sameClocks(const std::vector<double>& read, const std::vector<double>& expected) {
    if (read.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < read.size(); ++i) {
        if (std::abs(read[i] - expected[i]) > 1e-9) {
            return false;
        }
    }
    return true;
}

TEST(DjLayoutAccuracy, EveryLineExactFromTwelvePixels) {
    TesseractRecognizer recognizer;
    const CatalogMatcher matcher(corpusCatalog());
    int smallExact = 0;
    int smallLines = 0;
    for (const int height : kTextHeights) {
        for (size_t i = 0; i < kCorpus.size(); ++i) {
            const CorpusTrack& track = kCorpus[i];
            const QImage image = drawDjDeck(track.deck, height);
            const auto observations = recognizer.recognize(image);
            ASSERT_TRUE(observations.ok());
            const QStringList texts = textsOf(observations.value());
            const QString expected[] = {track.deck.title, track.deck.artist, track.deck.elapsed,
                                        track.deck.remaining};
            if (height < kExactFrom) {
                for (const QString& line : expected) {
                    ++smallLines;
                    // The expected line is passed through oneApostrophe before it is looked up
                    // among the recognised texts.
                    smallExact += texts.contains(oneApostrophe(line)) ? 1 : 0;
                }
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << height << " px: " << texts.join(" | ").toStdString());
            for (const QString& line : expected) {
                EXPECT_TRUE(texts.contains(oneApostrophe(line))) << line.toStdString();
            }
            // Keeps only each observation's first candidate, with its confidence and box.
            std::vector<OCRLine> lines;
            for (const TextObservation& observation : observations.value()) {
                lines.push_back({observation.candidates[0].text,
                                 observation.candidates[0].confidence, observation.box});
            }
            // Which of two counters on one row comes first depends on a pixel of their boxes
            // (rows are bands of 5% of the region); the values themselves must be exact.
            std::vector<double> clocks = clockValues(lines);
            // Both lists are sorted, because the order of two counters on one row is not fixed.
            std::sort(clocks.begin(), clocks.end());
            std::vector<double> expectedClocks = track.clocks;
            std::sort(expectedClocks.begin(), expectedClocks.end());
            EXPECT_TRUE(sameClocks(clocks, expectedClocks));
            // Reads the whole panel without master detection. It must pick out the same corpus
            // track as the drawing.
            const auto deck = readDeck(image, Rect{0, 0, 1, 1}, matcher, false, recognizer);
            ASSERT_TRUE(deck.ok());
            EXPECT_EQ(deck.value().track, corpusCatalog()[i]);
        }
    }
    // Prints the result for small heights instead of failing on it.
    std::cout << "below " << kExactFrom << " px: " << smallExact << " of " << smallLines
              << " lines exact\n";
}

TEST(DjLayoutAccuracy, AccentedCapitalsStillMatch) {
    TesseractRecognizer recognizer;
    std::vector<CatalogTrack> catalog = corpusCatalog();
    for (const DjDeck& deck : kAccentedCapitals) {
        // Uses the title as the id, so the check below can compare the matched id with the drawn
        // title.
        catalog.push_back({deck.title, deck.title, deck.artist});
    }
    const CatalogMatcher matcher(catalog);
    for (const int height : kTextHeights) {
        // Only heights from kExactFrom up are asserted here, as in the first test.
        if (height < kExactFrom) {
            continue;
        }
        for (const DjDeck& deck : kAccentedCapitals) {
            SCOPED_TRACE(testing::Message() << height << " px: " << deck.title);
            const auto read = readDeck(drawDjDeck(deck, height), Rect{0, 0, 1, 1}, matcher, false,
                                       recognizer);
            ASSERT_TRUE(read.ok());
            ASSERT_TRUE(read.value().track);
            EXPECT_EQ(read.value().track->id, deck.title);
            // Both counters must also be read, so the accented words must not push a counter out
            // of the reading.
            EXPECT_EQ(read.value().clocks.size(), 2u);
        }
    }
}

TEST(DjLayoutAccuracy, BoxesReferToTheUnscaledImage) {
    // 12 px text is enlarged before recognition; the boxes must still fit the drawing.
    testing_fixtures::expectBoxesFitTheDrawing(kCorpus[0].deck, 12, {2.5, 4.0, 1.0});
}

}  // namespace
}  // namespace zix
