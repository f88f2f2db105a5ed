/*
 * Tests readDeck, regionCrop, regionView and readLines. These cut a normalised region with a
 * lower-left origin out of a frame, hand the crop to a TextRecognizer, and turn the recognised
 * lines into a catalogue track, deck clocks and a master flag. FakeRecognizer replaces the
 * recognizer by returning set observations or a set error and recording every image it receives,
 * so the tests can compare exactly which pixels were passed. The synthetic images make those
 * pixels checkable: rowCodedImage puts each row's index into its colour, and deckWithBadge paints
 * amber exactly where kBadge lies.
 */
#include "capture/reading/deck_reading.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

namespace zix {
namespace {

const QColor kDark = QColor::fromRgbF(0.08f, 0.10f, 0.15f);
const QColor kAmber = QColor::fromRgbF(1.0f, 0.75f, 0.05f);

// Answers fixed observations, or a fixed error, and keeps the images it was given.
class FakeRecognizer final : public TextRecognizer {
public:
    std::vector<TextObservation> observations;
    std::optional<ErrorValue> failure;
    std::vector<QImage> seen;

    // The image is recorded before any failure is returned, so a test can see that recognition was
    // attempted even when it fails.
    Result<std::vector<TextObservation>> recognize(const QImage& image) override {
        seen.push_back(image);
        if (failure) {
            return *failure;
        }
        return observations;
    }
};

TextObservation observed(const QString& text, float confidence, Rect box = {0.1, 0.1, 0.2, 0.1}) {
    return TextObservation{{TextCandidate{text, confidence}}, box};
}

const std::vector<CatalogTrack> kCatalog = {
        {QStringLiteral("t1"), QStringLiteral("L’été indien"), QStringLiteral("Joe Dassin")},
        {QStringLiteral("t2"), QStringLiteral("Alors on danse"), QStringLiteral("Stromae")}};

// 200 x 100, dark, with an amber badge whose box (normalised, lower-left origin) is kBadge.
const Rect kBadge{0.5, 0.6, 0.3, 0.2};
// This lies wholly on the dark background. In the 200 × 100 deck it covers x 20..80 and, counted
// from the top, rows 60..80, clear of the amber at x 100..160 and rows 20..40.
const Rect kDarkWord{0.1, 0.2, 0.3, 0.2};

QImage deckWithBadge() {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(kDark);
    QPainter painter(&image);
    // kBadge in pixels: x 100..160, top 20..40.
    painter.fillRect(QRect(100, 20, 60, 20), kAmber);
    return image;
}

// Every pixel row has its own colour, so a crop tells which rows it holds.
QImage rowCodedImage(int width, int height) {
    // Red carries the row and green carries the column modulo 256. Rows stay distinct only up to
    // 256, which covers every image used here.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(y, x % 256, 7));
        }
    }
    return image;
}

TEST(ReadDeck, CropsTheIntegralRectangleOfTheRegion) {
    const QImage image = rowCodedImage(200, 100);
    struct Case {
        const char* name;
        Rect region;
        QRect pixels;  // expected crop, top-left origin
    };
    // In the clipped case, x 0.9..1.4 is pixels 180..280, cut to 180..200. y −0.5..0.2 is 80..150
    // from the top, cut to 80..100.
    const Case cases[] = {
            {"whole image", {0, 0, 1, 1}, QRect(0, 0, 200, 100)},
            {"top at 1 starts at row 0", {0.25, 0.7, 0.5, 0.3}, QRect(50, 0, 100, 30)},
            {"bottom band", {0, 0, 1, 0.1}, QRect(0, 90, 200, 10)},
            // x 20.5..61.5 and y 30.5..50.5 grow to whole pixels.
            {"fractional edges grow outwards", {0.1025, 0.495, 0.205, 0.2}, QRect(20, 30, 42, 21)},
            {"partly outside is clipped", {0.9, -0.5, 0.5, 0.7}, QRect(180, 80, 20, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecognizer recognizer;
        const auto result = readDeck(image, c.region, kCatalog, false, recognizer);
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(recognizer.seen.size(), 1u);
        // Handed over unaltered: the very pixels of that rectangle.
        EXPECT_EQ(recognizer.seen.front(), image.copy(c.pixels));
    }
}

TEST(ReadDeck, RegionViewsShowTheCropsPixelsInEveryFormat) {
    const QImage coded = rowCodedImage(200, 100);
    const QImage::Format formats[] = {QImage::Format_RGB32,    QImage::Format_ARGB32,
                                      QImage::Format_RGB888,   QImage::Format_Grayscale8,
                                      QImage::Format_Indexed8, QImage::Format_Mono,
                                      QImage::Format_RGBA64};
    // These are the whole image, a band reaching the top edge, fractional edges and a region
    // partly outside, the same regions the crop test uses.
    const Rect regions[] = {{0, 0, 1, 1},
                            {0.25, 0.7, 0.5, 0.3},
                            {0.1025, 0.495, 0.205, 0.2},
                            {0.9, -0.5, 0.5, 0.7}};
    for (const QImage::Format format : formats) {
        const QImage image = coded.convertToFormat(format);
        for (const Rect& region : regions) {
            SCOPED_TRACE(testing::Message()
                         << "format " << format << ", region " << region.x << ' ' << region.y);
            const auto crop = regionCrop(image, region);
            const auto view = regionView(image, region);
            ASSERT_TRUE(crop.ok());
            ASSERT_TRUE(view.ok());
            EXPECT_EQ(view.value(), crop.value());
            // Only 32-bit images are checked for sharing the frame's buffer. Every other format is
            // compared by value only.
            if (image.depth() == 32) {
                // The frame's own memory, not a copy of it.
                EXPECT_GE(view.value().constBits(), image.constBits());
                EXPECT_LT(view.value().constBits(), image.constBits() + image.sizeInBytes());
            }
        }
    }
}

TEST(ReadDeck, RegionsWithoutPixelsFailWithTheCropError) {
    const QImage image = rowCodedImage(200, 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    // Each region covers no pixel. They start at the right or top edge, end at the left edge, have
    // zero width or negative height, or carry a NaN or values far outside the image.
    const Rect regions[] = {{1.0, 0, 0.5, 1},   {0, 1.0, 1, 0.5},        {-0.5, 0, 0.5, 1},
                            {0.2, 0.2, 0, 0.5}, {0.2, 0.2, 0.5, -0.1},   {nan, 0, 1, 1},
                            {0, 0, huge, nan},  {huge, huge, huge, huge}};
    for (const Rect& region : regions) {
        SCOPED_TRACE(testing::Message()
                     << region.x << ' ' << region.y << ' ' << region.width << ' ' << region.height);
        FakeRecognizer recognizer;
        const auto result = readDeck(image, region, kCatalog, true, recognizer);
        ASSERT_FALSE(result.ok());
        // The failure must be the Crop error with code 1 and no text. The recognizer must never be
        // called, and regionView must fail with the same value.
        EXPECT_EQ(result.error(), (ErrorValue{QStringLiteral("Crop"), 1, QString()}));
        EXPECT_TRUE(recognizer.seen.empty());
        const auto view = regionView(image, region);
        ASSERT_FALSE(view.ok());
        EXPECT_EQ(view.error(), (ErrorValue{QStringLiteral("Crop"), 1, QString()}));
    }
    EXPECT_FALSE(regionView(QImage(), Rect{0, 0, 1, 1}).ok());
    FakeRecognizer recognizer;
    EXPECT_FALSE(readDeck(QImage(), Rect{0, 0, 1, 1}, kCatalog, false, recognizer).ok());
}

TEST(ReadDeck, PassesRecognitionErrorsOnUnchanged) {
    FakeRecognizer recognizer;
    recognizer.failure = ErrorValue{QStringLiteral("TextRecognition"), 2, QStringLiteral("échec")};
    const auto result =
            readDeck(rowCodedImage(50, 50), Rect{0, 0, 1, 1}, kCatalog, true, recognizer);
    ASSERT_FALSE(result.ok());
    // The domain, the code and the accented text must all arrive unchanged.
    EXPECT_EQ(result.error(), *recognizer.failure);
}

TEST(ReadDeck, MatchesAndReadsClocksFromTheBestCandidates) {
    FakeRecognizer recognizer;
    recognizer.observations = {
            TextObservation{{}, Rect{0, 0.9, 1, 0.1}},  // no candidate: skipped
            TextObservation{{TextCandidate{QStringLiteral("L'ETE INDIEN"), 0.9f},
                             TextCandidate{QStringLiteral("Alors on danse"), 0.95f}},
                            Rect{0.1, 0.7, 0.5, 0.1}},
            observed(QStringLiteral("Joe Dassin"), 0.8f, Rect{0.1, 0.5, 0.4, 0.1}),
            observed(QStringLiteral("-04:15.875"), 0.9f, Rect{0.6, 0.1, 0.3, 0.1}),
            observed(QStringLiteral("00:30.125"), 0.9f, Rect{0.1, 0.1, 0.3, 0.1}),
            observed(QStringLiteral("Stromae"), 0.49f, Rect{0.1, 0.3, 0.3, 0.1}),
    };
    // readDeck is called with master not allowed, which is why master must come out false. The
    // line with no candidate must be skipped without error.
    const auto result =
            readDeck(rowCodedImage(100, 100), Rect{0, 0, 1, 1}, kCatalog, false, recognizer);
    ASSERT_TRUE(result.ok());
    // t1 is expected although that line's second candidate, Alors on danse, has the higher
    // confidence. The only other evidence for t2 is the Stromae line, at confidence 0.49.
    EXPECT_EQ(result.value().track, kCatalog[0]);
    // -04:15.875 is −(4·60 + 15.875) = −255.875. The clock at x 0.1 comes first although it was
    // recognised after the one at x 0.6.
    EXPECT_EQ(result.value().clocks, (std::vector<double>{30.125, -255.875}));
    EXPECT_FALSE(result.value().master);
}

TEST(ReadLines, ALibraryRowIsNoDeckWithOrWithoutItsApostrophe) {
    // A title and its artist side by side on one row are a library row the region reaches;
    // stacked, they are the deck's own. Matching takes a title that lost its apostrophe, so
    // the row test must too.
    const CatalogMatcher matcher(kCatalog);
    const auto ocr = [](const char16_t* text, Rect box) {
        return OCRLine{QString::fromUtf16(text), 0.9f, box};
    };
    const struct {
        const char* name;
        std::vector<OCRLine> shown;
        bool deckTrack;
    } cases[] = {
            {"row, typographic apostrophe",
             {ocr(u"L’été indien", {0.05, 0.4, 0.3, 0.1}),
              ocr(u"Joe Dassin", {0.5, 0.4, 0.3, 0.1})},
             false},
            {"row, apostrophe lost",
             {ocr(u"Lété indien", {0.05, 0.4, 0.3, 0.1}), ocr(u"Joe Dassin", {0.5, 0.4, 0.3, 0.1})},
             false},
            {"stacked, apostrophe lost",
             {ocr(u"Lété indien", {0.05, 0.6, 0.3, 0.1}),
              ocr(u"Joe Dassin", {0.05, 0.4, 0.3, 0.1})},
             true},
    };
    for (const auto& c : cases) {
        // With the lower-left origin, the stacked case puts the title at y 0.6 above the artist at
        // 0.4. The row cases place the two side by side at the same height.
        const DeckReading reading = readLines(c.shown, 800, 200, matcher);
        EXPECT_EQ(reading.observation.track.has_value(), c.deckTrack) << c.name;
        if (reading.observation.track) {
            EXPECT_EQ(reading.observation.track->id, QStringLiteral("t1")) << c.name;
        }
    }
}

TEST(ReadDeck, MasterNeedsTheWordAConfidentReadingAndTheAmberColour) {
    struct Case {
        const char* name;
        std::vector<TextObservation> lines;
        bool allowMaster;
        bool master;
    };
    // Confidence 0.6 passes and 0.59 does not. The box must lie on amber and the line must hold
    // that single word once case and punctuation are dropped.
    const Case cases[] = {
            {"on amber", {observed("MASTER", 0.6f, kBadge)}, true, true},
            {"punctuation and case fold away", {observed("[master]", 0.9f, kBadge)}, true, true},
            {"not allowed", {observed("MASTER", 0.99f, kBadge)}, false, false},
            {"confidence 0.59 ignored", {observed("MASTER", 0.59f, kBadge)}, true, false},
            {"dark background", {observed("MASTER", 0.99f, kDarkWord)}, true, false},
            {"other words besides it", {observed("MASTER SYNC", 0.99f, kBadge)}, true, false},
            {"a failing line does not end the walk",
             {observed("MASTER", 0.99f, kDarkWord), observed("MASTER", 0.59f, kBadge),
              observed("Master", 0.7f, kBadge)},
             true,
             true},
            {"first passing line wins",
             {observed("MASTER", 0.99f, kBadge), observed("MASTER", 0.99f, kDarkWord)},
             true,
             true},
    };
    const QImage image = deckWithBadge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecognizer recognizer;
        recognizer.observations = c.lines;
        const auto result = readDeck(image, Rect{0, 0, 1, 1}, kCatalog, c.allowMaster, recognizer);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value().master, c.master);
    }
}

TEST(ReadDeck, MasterBoxesReferToTheCropNotTheFrame) {
    // The badge sits in the right half of a frame twice as wide as the deck image.
    QImage frame(400, 100, QImage::Format_ARGB32_Premultiplied);
    frame.fill(kDark);
    // The deck image fills the frame's right half, so the badge lands at x 300..360 of the frame.
    QPainter(&frame).drawImage(200, 0, deckWithBadge());
    FakeRecognizer recognizer;
    recognizer.observations = {observed("MASTER", 0.9f, kBadge)};
    // kBadge is relative to the crop. On the right half it falls on the amber, and on the left
    // half the same box falls on dark pixels at x 100..160, so master is false. The same
    // recognizer answers both calls with the same observation.
    auto result = readDeck(frame, Rect{0.5, 0, 0.5, 1}, kCatalog, true, recognizer);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().master);
    result = readDeck(frame, Rect{0, 0, 0.5, 1}, kCatalog, true, recognizer);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.value().master);
}

}  // namespace
}  // namespace zix
