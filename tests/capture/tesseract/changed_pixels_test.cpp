// Reading only what changed, with the real recogniser on drawn decks: every shortcut must
// give what a whole reading of the same frame gives, and a new track is read at once even
// when it keeps the old title's pixels.
#include "capture/reading/changed_pixels_reading.h"
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "selfcheck/deck_drawing.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace zix {
namespace {

// Sets the region to the whole image, so the deck drawing is the crop.
const Rect kWhole{0, 0, 1, 1};

// "Levels (Extended Mix)" begins with the full title "Levels" by the same artist. This lets a test
// change track while keeping the old title's pixels.
const std::vector<CatalogTrack> kCatalog = {
        {QStringLiteral("levels"), QStringLiteral("Levels"), QStringLiteral("Avicii")},
        {QStringLiteral("levels-extended"), QStringLiteral("Levels (Extended Mix)"),
         QStringLiteral("Avicii")},
        {QStringLiteral("encore"), QStringLiteral("Pour que tu m’aimes encore"),
         QStringLiteral("Céline Dion")},
};

// Draws a deck showing the track's title and artist with `counter` as its counter text. `master`
// turns on the MASTER mark.
QImage deck(const CatalogTrack& track, const QString& counter, bool master = false) {
    return drawDeckImage(DeckDrawing{track.title, track.artist, false, counter, master});
}

// The title's row moved sideways by `shift` pixels, as a scrolling title does.
QImage scrolledTitle(const QImage& image, int shift) {
    // Rows 20 to 89 are treated as the title row of drawDeckImage's layout.
    const QRect titleRows(0, 20, image.width(), 70);
    QImage moved = image;
    QPainter painter(&moved);
    // Clears the band with the colour of pixel (2, 2) before redrawing it shifted. The columns the
    // shift leaves empty then look like background instead of keeping old ink.
    painter.fillRect(titleRows, image.pixel(2, 2));
    // Redraws the band's original pixels `shift` columns to the right. Whatever moves past the
    // right edge is lost.
    painter.drawImage(QPoint(shift, titleRows.top()), image.copy(titleRows));
    return moved;
}

struct Step {
    const char* what;
    QImage frame;
    // Names the path readChangedPixels must report for this frame, given the frames before it.
    ReadingPath path;
    std::optional<QString> trackId;
};

class ChangedPixels : public ::testing::Test {
protected:
    // Reads the frames in order with one memory; each must give the path and track named,
    // and exactly the observation a whole reading of the same frame gives.
    void expectReadings(const std::vector<Step>& steps) {
        // One RegionMemory lasts across all the steps, so each step's path depends on every frame
        // read before it.
        RegionMemory memory;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            // The variable is given an initial value, but readChangedPixels reports the path it
            // took through the pointer, and that value is what gets checked.
            ReadingPath path = ReadingPath::full;
            const auto read =
                    readChangedPixels(step.frame, kWhole, matcher, true, recognizer, memory, &path);
            ASSERT_TRUE(read.ok());
            EXPECT_EQ(path, step.path);
            EXPECT_EQ(read.value().track ? std::optional(read.value().track->id) : std::nullopt,
                      step.trackId);
            // Makes a reference reading with readDeck, which uses no memory. Every shortcut must
            // agree with it on track, counters and master.
            const auto whole = readDeck(step.frame, kWhole, matcher, true, recognizer);
            ASSERT_TRUE(whole.ok());
            EXPECT_EQ(read.value().track, whole.value().track);
            EXPECT_EQ(read.value().clocks, whole.value().clocks);
            EXPECT_EQ(read.value().master, whole.value().master);
        }
    }

    TesseractRecognizer recognizer;
    CatalogMatcher matcher{kCatalog};
};

// An identical frame needs no recognition. A frame where only the counters change is read in the
// counter boxes alone. Switching MASTER off touches the title band and forces a full reading.
TEST_F(ChangedPixels, SamePixelsAndMovingCountersTakeTheShortPaths) {
    const CatalogTrack& levels = kCatalog[0];
    expectReadings({
            {"first frame", deck(levels, "00:30.0 / -03:12.5", true), ReadingPath::full, levels.id},
            {"paused", deck(levels, "00:30.0 / -03:12.5", true), ReadingPath::unchanged, levels.id},
            {"playing", deck(levels, "00:31.2 / -03:11.3", true), ReadingPath::counterBoxes,
             levels.id},
            {"playing on", deck(levels, "00:32.4 / -03:10.1", true), ReadingPath::counterBoxes,
             levels.id},
            // MASTER sits on the title's row: losing it changes the title band.
            {"master off", deck(levels, "00:32.4 / -03:10.1", false), ReadingPath::full, levels.id},
    });
}

// The second frame's counters use the first's glyphs rearranged. After both, every glyph has been
// read twice and the counters can be read from glyphs alone. The last frame brings in a 4, which
// no earlier counter showed, so recognition is needed again.
TEST_F(ChangedPixels, CountersShowingOnlyGlyphsReadTwiceBeforeNeedNoRecognition) {
    const CatalogTrack& levels = kCatalog[0];
    const QImage one = deck(levels, "00:31.2 / -03:11.3");
    const QImage two = deck(levels, "00:13.2 / -03:31.1");
    expectReadings({
            {"first frame", deck(levels, "00:30.0 / -03:12.5"), ReadingPath::full, levels.id},
            {"glyphs read once", one, ReadingPath::counterBoxes, levels.id},
            // The same glyphs in another order: the second reading of each.
            {"the same glyphs read twice", two, ReadingPath::counterBoxes, levels.id},
            {"every glyph known", one, ReadingPath::counterGlyphs, levels.id},
            {"every glyph known in another order", two, ReadingPath::counterGlyphs, levels.id},
            {"a glyph never read", deck(levels, "00:31.4 / -03:11.3"), ReadingPath::counterBoxes,
             levels.id},
    });
}

// "10:01.1" is one digit longer than the box learnt from "9:59.9", so the line runs past its box
// and the counter band is read. The next frame fits the new box and takes the short path again.
TEST_F(ChangedPixels, CounterGrowingOutOfItsBoxIsReadInItsBandThenInItsNewBox) {
    const CatalogTrack& levels = kCatalog[0];
    expectReadings({
            {"first frame", deck(levels, "9:58.8 / -0:30.0"), ReadingPath::full, levels.id},
            {"playing", deck(levels, "9:59.9 / -0:28.9"), ReadingPath::counterBoxes, levels.id},
            // One more digit: the end of the line moves past its box.
            {"a digit more", deck(levels, "10:01.1 / -0:27.7"), ReadingPath::countersOnly,
             levels.id},
            {"playing on", deck(levels, "10:02.3 / -0:26.5"), ReadingPath::counterBoxes, levels.id},
    });
}

// If the first frame alone were compared, the extended title could look unchanged because it
// starts with the same pixels. The step still has to take the full path and match the new track.
TEST_F(ChangedPixels, NewTrackKeepingTheOldTitlePixelsIsReadAtOnce) {
    const CatalogTrack& levels = kCatalog[0];
    const CatalogTrack& extended = kCatalog[1];
    const CatalogTrack& encore = kCatalog[2];
    // "Levels (Extended Mix)" starts with the very pixels of "Levels"; the artist is the same.
    expectReadings({
            {"short title", deck(levels, "01:00.0 / -02:00.0"), ReadingPath::full, levels.id},
            {"title grows to the right", deck(extended, "01:00.0 / -02:00.0"), ReadingPath::full,
             extended.id},
            {"counters move", deck(extended, "01:01.2 / -01:58.8"), ReadingPath::counterBoxes,
             extended.id},
    });
    // A long title scrolling: each step moves its pixels, and each is read whole.
    const QImage still = deck(encore, "00:10.0 / -04:00.0");
    expectReadings({
            {"long title", still, ReadingPath::full, encore.id},
            {"scrolled", scrolledTitle(still, 6), ReadingPath::full, encore.id},
            {"scrolled further", scrolledTitle(still, 12), ReadingPath::full, encore.id},
    });
}

// A frame of another size must not reuse a memory learnt at the old size. A region outside the
// frame fails with a Crop error and leaves the memory invalid.
TEST_F(ChangedPixels, AnotherSizeOrAFailedCropStartsOver) {
    const CatalogTrack& levels = kCatalog[0];
    RegionMemory memory;
    const QImage frame = deck(levels, "00:30.0 / -03:12.5");
    ASSERT_TRUE(readChangedPixels(frame, kWhole, matcher, false, recognizer, memory).ok());
    ASSERT_TRUE(memory.valid);

    // The path starts as unchanged, so seeing full afterwards proves the call wrote it.
    ReadingPath path = ReadingPath::unchanged;
    // Copies a rectangle 20 px wider than the frame, so only the image size differs from the
    // memory's.
    const QImage wider = frame.copy(0, 0, frame.width() + 20, frame.height());
    ASSERT_TRUE(readChangedPixels(wider, kWhole, matcher, false, recognizer, memory, &path).ok());
    EXPECT_EQ(path, ReadingPath::full);

    const auto outside =
            readChangedPixels(frame, Rect{2, 2, 0.5, 0.5}, matcher, false, recognizer, memory);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().domain, QStringLiteral("Crop"));
    EXPECT_FALSE(memory.valid);
}

TEST_F(ChangedPixels, FrameMemoryCountsTheRegionsItsLastFrameRecognised) {
    const CatalogTrack& levels = kCatalog[0];
    const QImage still = deck(levels, "00:30.0 / -03:12.5");
    const QImage moving = deck(levels, "00:31.2 / -03:11.3");
    // Builds the context from the same seven fields that the FrameReadingMemory test below varies
    // one by one. The image size is the drawn deck's.
    const ReadingContext context{1, 0, 0x400001, matcher.identity(), {kWhole}, true, still.size()};
    FrameReadingMemory memory;
    memory.prepare(context);
    // Before any frame is read, the single region has nothing remembered and counts as needing
    // recognition.
    EXPECT_EQ(memory.recognisedRegions(), 1) << "nothing known yet";
    // Lists each frame with its expected count. The first still frame is read whole (1), the same
    // frame again is unchanged (0), and moved counters are recognised in their boxes (1).
    const std::vector<std::pair<QImage, int>> frames = {{still, 1}, {still, 0}, {moving, 1}};
    for (const auto& [frame, recognised] : frames) {
        memory.prepare(context);
        // The region's memory and its last-path slot are passed in, so the frame memory can count
        // what this read recognised.
        ASSERT_TRUE(readChangedPixels(frame, kWhole, matcher, true, recognizer, memory.region(0),
                                      &memory.lastPath(0))
                            .ok());
        EXPECT_EQ(memory.recognisedRegions(), recognised);
    }
    ReadingContext twoRegions = context;
    twoRegions.regions = {kWhole, kWhole};
    // A second region changes the context, so everything is forgotten and both regions count as
    // needing recognition.
    memory.prepare(twoRegions);
    EXPECT_EQ(memory.recognisedRegions(), 2);
}

TEST(FrameReadingMemory, ForgetsEverythingWhenTheContextMoves) {
    const CatalogMatcher catalog(kCatalog);
    const ReadingContext first{3, 7, 0x400001, catalog.identity(), {kWhole}, true, {1000, 280}};
    const auto moved = [&](auto change) {
        ReadingContext context = first;
        change(context);
        return context;
    };
    // Each entry differs from first in exactly one field. The catalog entry uses a newly built
    // matcher over the same tracks, and its identity must count as different, while a copy of a
    // matcher keeps the same identity.
    const std::vector<ReadingContext> others = {
            moved([](ReadingContext& c) { ++c.calibrationRevision; }),
            moved([](ReadingContext& c) { ++c.engineResets; }),
            moved([](ReadingContext& c) { c.windowID = 0x400002; }),
            moved([](ReadingContext& c) { c.catalog = CatalogMatcher(kCatalog).identity(); }),
            moved([](ReadingContext& c) {
                // Uses the left half of the image instead of the whole, so only the region list
                // differs.
                c.regions = {Rect{0, 0, 0.5, 1}};
            }),
            moved([](ReadingContext& c) { c.allowMaster = false; }),
            moved([](ReadingContext& c) {
                // The image is one pixel wider, so only the image size differs.
                c.imageSize = {1001, 280};
            }),
    };
    FrameReadingMemory memory;
    for (const ReadingContext& other : others) {
        // Each round starts from first with its region marked valid. Preparing the same context
        // again must keep it, and preparing the changed one must clear it.
        memory.prepare(first);
        memory.region(0).valid = true;
        memory.prepare(first);
        EXPECT_TRUE(memory.region(0).valid) << "the same context keeps the memory";
        memory.prepare(other);
        EXPECT_FALSE(memory.region(0).valid);
    }
    // A copy of the matcher is the same catalog.
    const CatalogMatcher copy = catalog;
    // Copying a matcher keeps its identity, so a copied matcher does not reset the memory.
    EXPECT_EQ(copy.identity(), catalog.identity());
}

}  // namespace
}  // namespace zix
