/*
 * Tests how lines from a single recognition of a whole window are split among deck regions.
 * linesInsideRegion keeps the lines that lie inside a region and re-expresses them in that
 * region's crop. observationsFromWindowLines turns each region's lines into a deck observation.
 * The second test checks each observation against readDeck on the region's crop, with a recogniser
 * that returns exactly the lines linesInsideRegion found, so the whole-window path is held to the
 * same rules as reading each crop.
 */
#include "capture/reading/window_lines_reading.h"

#include "capture/reading/deck_reading.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>

namespace zix {
namespace {

// The frame: 2000 x 1000 pixels.
const QSize kFrame(2000, 1000);

// A line at pixel (left, top) of the frame, top-left origin.
OCRLine frameLine(const char* text, double left, double top, double width, double height) {
    // Converts top-left pixel coordinates to a normalised box with a lower-left origin. With top
    // 162.5 and height 37.5 the bottom is at 200, so y = 1 − 200 / 1000 = 0.8.
    return OCRLine{QString::fromUtf8(text), 0.9f,
                   Rect{left / kFrame.width(), 1 - (top + height) / kFrame.height(),
                        width / kFrame.width(), height / kFrame.height()}};
}

// The region covering pixels x left..right, y top..bottom (top-left origin).
Rect pixelRegion(double left, double top, double right, double bottom) {
    // Example: pixelRegion(20, 40, 980, 240) gives x 0.01, y 1 − 0.24 = 0.76, width 0.48 and
    // height 0.2.
    return Rect{left / kFrame.width(), 1 - bottom / kFrame.height(),
                (right - left) / kFrame.width(), (bottom - top) / kFrame.height()};
}

// The boxes come out of several divisions, so they are compared within 1e-9 rather than for exact
// equality.
void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// t3 and t5 are there for the edge rule. A line reading "Ça plane" can pick t3 only when nothing
// shows that the text was cut at its start.
const std::vector<CatalogTrack> kCatalog = {
        {QStringLiteral("t1"), QStringLiteral("Alors on danse"), QStringLiteral("Stromae")},
        {QStringLiteral("t2"), QStringLiteral(u"Ça plane pour moi"),
         QStringLiteral("Plastic Bertrand")},
        {QStringLiteral("t3"), QStringLiteral(u"Ça plane"), QStringLiteral("Plastic Bertrand")},
        {QStringLiteral("t4"), QStringLiteral(u"L’été indien"), QStringLiteral("Joe Dassin")},
        // A longer title that ends with "Ça plane": a line that may lose its start cannot
        // show t3.
        {QStringLiteral("t5"), QStringLiteral(u"Tout ça plane"),
         QStringLiteral("Plastic Bertrand")}};

// Worked case "inside": x (325 − 250) / 750 = 0.1, width 375 / 750 = 0.5, bottom 200 − 125 = 75 px
// below the crop's top, so y = 1 − 75 / 375 = 0.8. The "rounding error" case lies 0.3 px left of
// and below the region and still counts, keeping its slightly negative x and y.
TEST(WindowLinesReading, ARegionTakesTheLinesWhollyInsideItsCropInItsOwnCoordinates) {
    // The region covers x 250..1000, y 125..500: 750 x 375 pixels.
    const Rect region{0.125, 0.5, 0.375, 0.375};
    const struct {
        const char* name;
        OCRLine line;
        std::optional<Rect> inCrop;  // lower-left origin, normalised to the crop
    } cases[] = {
            {"inside", frameLine("Title", 325, 162.5, 375, 37.5), Rect{0.1, 0.8, 0.5, 0.1}},
            {"on the edges", frameLine("Edge", 250, 125, 750, 37.5), Rect{0, 0.9, 1, 0.1}},
            {"a rounding error out", frameLine("Edge", 249.7, 462.5, 75, 37.8),
             Rect{-0.3 / 750, -0.3 / 375, 0.1, 37.8 / 375}},
            {"crosses the right edge", frameLine("Cut", 900, 200, 200, 40), std::nullopt},
            {"crosses the top edge", frameLine("Cut", 300, 100, 200, 40), std::nullopt},
            {"outside", frameLine("Far", 1200, 200, 200, 40), std::nullopt},
            {"not a number",
             frameLine("Nan", std::numeric_limits<double>::quiet_NaN(), 200, 10, 10), std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each line is tried alone, so whether it is kept depends only on that line's own box.
        const RegionLines inside = linesInsideRegion({entry.line}, region, kFrame);
        // The crop size comes from the region and the frame alone. It is 750 x 375 even when no
        // line is kept.
        EXPECT_EQ(inside.cropSize, QSize(750, 375));
        // ASSERT rather than EXPECT, so that front() below is never reached on an empty result.
        ASSERT_EQ(inside.lines.size(), entry.inCrop ? 1u : 0u);
        if (entry.inCrop) {
            EXPECT_EQ(inside.lines.front().text, entry.line.text);
            EXPECT_EQ(inside.lines.front().confidence, entry.line.confidence);
            expectNear(inside.lines.front().box, *entry.inCrop);
        }
    }
    // A region outside the frame covers no pixel.
    EXPECT_TRUE(linesInsideRegion({frameLine("Title", 240, 140, 400, 40)}, Rect{1.2, 0, 0.1, 0.1},
                                  kFrame)
                        .cropSize.isEmpty());
}

// Answers the lines it is given, whatever the image.
class FixedRecognizer final : public TextRecognizer {
public:
    explicit FixedRecognizer(std::vector<OCRLine> lines) : lines_(std::move(lines)) {}
    // Ignores the image. Each stored line becomes one observation with a single candidate and the
    // line's box unchanged. When the lines come from linesInsideRegion, those boxes are already in
    // crop coordinates.
    Result<std::vector<TextObservation>> recognize(const QImage&) override {
        std::vector<TextObservation> observations;
        for (const OCRLine& line : lines_) {
            observations.push_back({{TextCandidate{line.text, line.confidence}}, line.box});
        }
        return observations;
    }

private:
    std::vector<OCRLine> lines_;
};

TEST(WindowLinesReading, EachRegionReadsItsLinesWithTheRulesOfItsOwnCrop) {
    // Sets out two decks at the top and a library of artist, title and duration rows below. The
    // library durations must not be taken as counters, and its titles must not override the deck's
    // match.
    const std::vector<OCRLine> window = {
            // Deck 1: title, artist, counters.
            frameLine("Alors on danse", 40, 60, 400, 40),
            frameLine("Stromae", 40, 110, 200, 40),
            frameLine("0:27.48", 40, 170, 150, 40),
            frameLine("-2:52.55", 260, 170, 170, 40),
            // Deck 2: a title the region's left edge may cut, its artist and a counter.
            frameLine("Ça plane", 1100, 60, 250, 40),
            frameLine("Plastic Bertrand", 1100, 110, 350, 40),
            frameLine("1:02.10", 1100, 170, 150, 40),
            // A library below: rows of artist | title | duration at one pitch.
            frameLine("Joe Dassin", 40, 600, 200, 30),
            frameLine("L’été indien", 450, 600, 250, 30),
            frameLine("4:52", 900, 600, 80, 30),
            frameLine("Stromae", 40, 640, 200, 30),
            frameLine("Alors on danse", 450, 640, 300, 30),
            frameLine("3:26", 900, 640, 80, 30),
            frameLine("Plastic Bertrand", 40, 680, 300, 30),
            frameLine("Ça plane pour moi", 450, 680, 350, 30),
            frameLine("3:02", 900, 680, 80, 30),
    };
    const CatalogMatcher matcher(kCatalog);
    // Compare "the title clear of the edges" with "the title on the left edge". Moving the
    // region's left side from 1080 to 1100 makes it touch "Ça plane", and the match is then
    // refused because t5 ends with the same words. Counters read as signed seconds, so "-2:52.55"
    // becomes −172.55.
    const struct {
        const char* name;
        Rect region;
        std::optional<QString> track;
        std::vector<double> clocks;
    } cases[] = {
            {"a deck", pixelRegion(20, 40, 980, 240), QStringLiteral("t1"), {27.48, -172.55}},
            {"a deck and the library below it",
             pixelRegion(20, 40, 1000, 800),
             QStringLiteral("t1"),
             {27.48, -172.55}},
            {"the title clear of the edges",
             pixelRegion(1080, 40, 1980, 240),
             QStringLiteral("t3"),
             {62.1}},
            // Touching the region's left edge, "Ça plane" may be the end of a longer title.
            {"the title on the left edge", pixelRegion(1100, 40, 1980, 240), std::nullopt, {62.1}},
            {"the library alone", pixelRegion(20, 580, 1000, 800), std::nullopt, {}},
            {"outside the frame", Rect{1.5, 0.5, 0.2, 0.2}, std::nullopt, {}},
    };
    // Regions are passed in case order. The observations must come back one per region in that
    // order, which the ASSERT below relies on when indexing.
    std::vector<Rect> regions;
    for (const auto& entry : cases) {
        regions.push_back(entry.region);
    }
    const std::vector<DeckObservation> observations =
            observationsFromWindowLines(window, regions, kFrame, matcher);
    ASSERT_EQ(observations.size(), std::size(cases));
    // The frame's pixels are never looked at, because FixedRecognizer ignores the image. Only its
    // size matters, because it decides which crops exist.
    const QImage frame(kFrame, QImage::Format_RGB32);
    for (size_t index = 0; index < std::size(cases); ++index) {
        const auto& entry = cases[index];
        SCOPED_TRACE(entry.name);
        const DeckObservation& observed = observations[index];
        EXPECT_EQ(observed.track ? std::optional<QString>(observed.track->id) : std::nullopt,
                  entry.track);
        ASSERT_EQ(observed.clocks.size(), entry.clocks.size());
        for (size_t k = 0; k < entry.clocks.size(); ++k) {
            EXPECT_NEAR(observed.clocks[k], entry.clocks[k], 1e-6);
        }
        EXPECT_FALSE(observed.master);
        // The same as reading the region's crop when the recogniser finds those lines in it.
        FixedRecognizer recognizer(linesInsideRegion(window, entry.region, kFrame).lines);
        const Result<DeckObservation> cropped =
                readDeck(frame, entry.region, matcher, false, recognizer);
        // readDeck fails only for the region outside the frame, while the whole-window path still
        // returned an empty observation for it.
        if (!cropped) {
            EXPECT_EQ(entry.name, std::string("outside the frame"));
            continue;
        }
        EXPECT_EQ(cropped.value().track, observed.track);
        EXPECT_EQ(cropped.value().clocks, observed.clocks);
        EXPECT_EQ(cropped.value().unmatchedText, observed.unmatchedText);
    }
}

}  // namespace
}  // namespace zix
