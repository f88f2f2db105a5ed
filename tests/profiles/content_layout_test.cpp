#include "profiles/content_layout.h"

#include "core/table_lines.h"

#include "mixxx/window_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zix {
namespace {

using test::WindowLines;
using test::windowLines;

std::vector<CatalogTrack> mixxxCatalog() {
    return {
            {"plane", QStringLiteral(u"Ça plane pour moi"), "Plastic Bertrand"},
            {"plane-live", QStringLiteral(u"Ça plane pour moi (Live)"), "Plastic Bertrand"},
            {"ete", QStringLiteral(u"L’été indien"), "Joe Dassin"},
            {"ete-short", QStringLiteral(u"L’été"), "Joe Dassin"},
            {"derniere", QStringLiteral(u"Dernière danse"), "Indila"},
            {"alors", "Alors on danse", "Stromae"},
            {"lucky", "Get Lucky (Radio Edit)", "Daft Punk"},
            {"lucky-short", "Get Lucky", "Daft Punk"},
            {"queen", QStringLiteral(u"Don’t Stop Me Now"), "Queen"},
            {"garcons", QStringLiteral(u"Tous les garçons et les filles"),
             QStringLiteral(u"Françoise Hardy")},
    };
}

bool inside(const Rect& box, const Rect& region) {
    return box.x >= region.x && box.y >= region.y && box.x + box.width <= region.x + region.width &&
           box.y + box.height <= region.y + region.height;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// What a deck region would read of the window: the lines lying wholly inside it, boxes
// made relative to it.
std::vector<OCRLine> linesIn(const WindowLines& window, const Rect& region) {
    std::vector<OCRLine> shown;
    for (const OCRLine& line : window.lines) {
        if (inside(line.box, region)) {
            OCRLine local = line;
            local.box = Rect{(line.box.x - region.x) / region.width,
                             (line.box.y - region.y) / region.height, line.box.width / region.width,
                             line.box.height / region.height};
            shown.push_back(local);
        }
    }
    return shown;
}

const OCRLine* lineShowing(const WindowLines& window, const QString& text) {
    for (const OCRLine& line : window.lines) {
        if (line.text == text) {
            return &line;
        }
    }
    return nullptr;
}

struct FrameCase {
    const char* name;
    int deckCount;
    std::vector<const char*> tracks;  // per deck: the id its region must show, or nullptr
    std::vector<const char*> holds;   // per deck: a line its region must hold, or nullptr
    bool textAtTheLeftEdge;           // deck 1's text lies a few pixels from the window's edge
};

TEST(ContentLayout, FindsEachDeckOfRealSkinsAndNoTable) {
    const CatalogMatcher matcher(mixxxCatalog());
    const FrameCase cases[] = {
            // Deck 2's title reads "Vété indien" there: its region comes from deck 1's.
            {"latenight-2-1920-1", 2, {"plane", nullptr}, {"0:21.22", "0:21.20"}, true},
            {"latenight-4-1920-1", 4, {"plane", "ete", "derniere", "alors"}, {}, true},
            // At 1280 x 800 the mixer's "BAL" label sits just before deck 2's title: it may
            // hide none of the title's end. Deck 1's title lies close before its counters
            // and a longer title begins with it: that deck stays empty, its region a cell.
            {"latenight-4-1280-1", 4, {"plane", "ete", "alors", nullptr}, {}, true},
            // Deck 2's title reads "Lété indien" there (its apostrophe lost).
            {"tango-2-2560-1", 2, {"plane", "ete"}, {}, true},
            {"deere-2-1920-1", 2, {"plane", "ete"}, {}, false},
            // Decks 1 and 3 on the left, 2 and 4 on the right, each right deck drawn higher
            // than its left neighbour: the rows still pair 1 with 2 and 3 with 4.
            // Deck 2's title reads "Lété indien" there (its apostrophe lost).
            {"tango-4-2560-1", 4, {"plane", "ete", "alors", "garcons"}, {}, true},
    };
    for (const FrameCase& frame : cases) {
        SCOPED_TRACE(frame.name);
        const WindowLines window = windowLines(frame.name);
        const auto layout = ContentLayout::fromWindowLines(window.lines, matcher, frame.deckCount,
                                                           window.width, window.height);
        ASSERT_TRUE(layout.has_value());
        ASSERT_EQ(layout->size(), static_cast<size_t>(frame.deckCount));
        const std::vector<bool> table = tableLines(window.lines, window.width, window.height);
        for (int deck = 0; deck < frame.deckCount; ++deck) {
            const Rect& region = (*layout)[deck];
            const auto track = matchingTrack(linesIn(window, region), matcher);
            if (frame.tracks[deck] != nullptr) {
                ASSERT_TRUE(track.has_value()) << "deck " << deck + 1;
                EXPECT_EQ(track->id, QLatin1String(frame.tracks[deck])) << "deck " << deck + 1;
            } else {
                EXPECT_FALSE(track.has_value()) << "deck " << deck + 1;
            }
            if (static_cast<size_t>(deck) < frame.holds.size()) {
                const OCRLine* held = lineShowing(window, QString::fromUtf8(frame.holds[deck]));
                ASSERT_NE(held, nullptr);
                EXPECT_TRUE(inside(held->box, region)) << "deck " << deck + 1;
            }
            for (size_t i = 0; i < window.lines.size(); ++i) {
                EXPECT_FALSE(table[i] && overlaps(window.lines[i].box, region))
                        << "deck " << deck + 1
                        << " reaches the library: " << window.lines[i].text.toStdString();
            }
        }
        // Text a few pixels from the window's left edge: the region reaches it.
        if (frame.textAtTheLeftEdge) {
            EXPECT_EQ(layout->front().x, 0.0);
        } else {
            EXPECT_GT(layout->front().x, 0.0);
        }
    }
}

TEST(ContentLayout, ATitleThatMayHaveLostItsEndShowsNoTrackThatBeginsAnother) {
    // Deck 1's title ends close before its counters, and the catalog holds its "(Live)"
    // version: it may be that one cut short. Deck 2's title has a label close before it
    // only, and deck 4's title is shortened with an ellipsis.
    const CatalogMatcher matcher(mixxxCatalog());
    const WindowLines window = windowLines("latenight-4-1280-1");
    const auto decks = ContentLayout::decksFromWindowLines(window.lines, matcher, 4, window.width,
                                                           window.height);
    ASSERT_TRUE(decks.has_value());
    const std::vector<std::optional<QString>> expected = {std::nullopt, QStringLiteral("ete"),
                                                          QStringLiteral("alors"), std::nullopt};
    EXPECT_EQ(decks->trackIds, expected);
}

TEST(ContentLayout, LibraryRowsAreATableAndDeckLinesAreNot) {
    const WindowLines window = windowLines("latenight-2-1920-1");
    const std::vector<bool> table = tableLines(window.lines, window.width, window.height);
    const auto flagOf = [&](const char* text) {
        for (size_t i = 0; i < window.lines.size(); ++i) {
            if (window.lines[i].text == QString::fromUtf8(text)) {
                return table[i];
            }
        }
        ADD_FAILURE() << "no line " << text;
        return false;
    };
    EXPECT_TRUE(flagOf("Daft Punk"));
    EXPECT_TRUE(flagOf("Stromae"));
    EXPECT_TRUE(flagOf("Alors on danse"));
    EXPECT_FALSE(flagOf("Plastic Bertrand"));
    EXPECT_FALSE(flagOf("Joe Dassin"));
}

OCRLine at(const char* text, double left, double top, double width, double height) {
    // Pixels of a 1000 x 500 window, top-left origin.
    return OCRLine{QString::fromUtf8(text), 0.9f,
                   Rect{left / 1000, 1 - (top + height) / 500, width / 1000, height / 500}};
}

TEST(ContentLayout, FarCountersAndTheTimeOfDayAreNoDeckCounters) {
    const CatalogMatcher matcher(mixxxCatalog());
    const OCRLine title = at("Ça plane pour moi", 5, 100, 150, 16);
    const OCRLine artist = at("Plastic Bertrand", 5, 120, 130, 16);
    const OCRLine counters = at("0:27.48 -2:52.55", 300, 100, 140, 16);
    const OCRLine clock = at("02:25:13", 420, 20, 60, 16);
    const OCRLine farCounters = at("0:27.48 -2:52.55", 300, 300, 140, 16);
    const QTime now(2, 25, 40);
    // Title, artist and counters: one deck whose region reaches the left edge.
    const auto deck = ContentLayout::fromWindowLines({title, artist, counters, clock}, matcher, 1,
                                                     1000, 500, now);
    ASSERT_TRUE(deck.has_value());
    EXPECT_EQ(deck->front().x, 0.0);
    EXPECT_FALSE(overlaps(clock.box, deck->front()));
    // The clock alone beside the track, showing the time of day: no counter, no deck.
    EXPECT_FALSE(ContentLayout::fromWindowLines({title, artist, at("02:25:13", 300, 100, 60, 16)},
                                                matcher, 1, 1000, 500, now)
                         .has_value());
    // The same text is a counter at another time of day.
    EXPECT_TRUE(ContentLayout::fromWindowLines({title, artist, at("02:25:13", 300, 100, 60, 16)},
                                               matcher, 1, 1000, 500, QTime(14, 0))
                        .has_value());
    // Counters far below the track belong to no deck.
    EXPECT_FALSE(
            ContentLayout::fromWindowLines({title, artist, farCounters}, matcher, 1, 1000, 500, now)
                    .has_value());
    // A duration ("3:20") alone is no running counter.
    EXPECT_FALSE(ContentLayout::fromWindowLines({title, artist, at("3:20", 300, 120, 30, 16)},
                                                matcher, 1, 1000, 500, now)
                         .has_value());
}

// Pixels between a line and the region's edges (window pixels; 0 where the region stops on
// the line).
double clearance(const OCRLine& line, const Rect& region, double width, double height) {
    const double left = (line.box.x - region.x) * width;
    const double right = (region.x + region.width - line.box.x - line.box.width) * width;
    const double below = (line.box.y - region.y) * height;
    const double above = (region.y + region.height - line.box.y - line.box.height) * height;
    return std::min({left, right, below, above});
}

TEST(ContentLayout, ALineJustAboveTheTitleLeavesAFewPixelsAboveIt) {
    const CatalogMatcher matcher(mixxxCatalog());
    // A row of buttons whose box ends where the title's begins.
    const OCRLine buttons = at("FX1 FX2 FX3 FX4", 100, 80, 160, 20);
    const OCRLine title = at("Ça plane pour moi", 20, 100, 150, 16);
    const OCRLine artist = at("by Plastic Bertrand", 20, 125, 160, 16);
    const OCRLine counters = at("0:00.00 -3:20.03", 250, 100, 140, 16);
    const auto layout = ContentLayout::fromWindowLines({buttons, title, artist, counters}, matcher,
                                                       1, 1000, 500);
    ASSERT_TRUE(layout.has_value());
    EXPECT_GE(clearance(title, layout->front(), 1000, 500), 2.999);
    // It still keeps clear of most of the buttons' line.
    EXPECT_LT((layout->front().y + layout->front().height) * 500, 500 - 80 - 10.0);

    // Tango at 1280 x 800: the effect buttons' line ends on deck 1's title ("Ca plane pour
    // moi", its cedilla lost over the whole window).
    const WindowLines window = windowLines("tango-2-1280-1");
    const auto tango =
            ContentLayout::fromWindowLines(window.lines, matcher, 2, window.width, window.height);
    ASSERT_TRUE(tango.has_value());
    const OCRLine* tangoTitle = lineShowing(window, QStringLiteral("Ca plane pour moi"));
    ASSERT_NE(tangoTitle, nullptr);
    const Rect& deck1 = tango->front();
    EXPECT_EQ(deck1.x, 0.0);
    EXPECT_GE((deck1.y + deck1.height - tangoTitle->box.y - tangoTitle->box.height) * window.height,
              2.999);
}

TEST(ContentLayout, TwoDecksLeftToRightEvenWhenStaggered) {
    const CatalogMatcher matcher(mixxxCatalog());
    const std::vector<OCRLine> lines = {
            at("Joe Dassin", 520, 40, 90, 16),  // deck 2 drawn higher than deck 1
            at("L’été indien", 520, 20, 100, 16),      at("0:13.63 -3:06.41", 850, 20, 140, 16),
            at("Ça plane pour moi", 2, 100, 150, 16),  at("by Plastic Bertrand", 2, 120, 160, 16),
            at("0:14.10 -3:05.94", 300, 100, 140, 16),
    };
    const auto layout = ContentLayout::fromWindowLines(lines, matcher, 2, 1000, 500);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->size(), 2u);
    EXPECT_TRUE(inside(lines[3].box, (*layout)[0]));
    EXPECT_TRUE(inside(lines[5].box, (*layout)[0]));
    EXPECT_TRUE(inside(lines[1].box, (*layout)[1]));
    EXPECT_TRUE(inside(lines[2].box, (*layout)[1]));
    EXPECT_FALSE(overlaps((*layout)[0], (*layout)[1]));
    // Only deck 2 loaded: deck 1 gets the empty left half, deck 2 keeps its number.
    const auto alone =
            ContentLayout::fromWindowLines({lines[0], lines[1], lines[2]}, matcher, 2, 1000, 500);
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(inside(lines[1].box, (*alone)[1]));
    EXPECT_LE((*alone)[0].x + (*alone)[0].width, 0.52);
}

TEST(ContentLayout, TooManyDecksOrNoneGiveNothing) {
    const CatalogMatcher matcher(mixxxCatalog());
    const std::vector<OCRLine> two = {
            at("Ça plane pour moi", 2, 100, 150, 16),  at("Plastic Bertrand", 2, 120, 130, 16),
            at("0:14.10 -3:05.94", 300, 100, 140, 16), at("L’été indien", 520, 100, 100, 16),
            at("Joe Dassin", 520, 120, 90, 16),        at("0:13.63 -3:06.41", 850, 100, 140, 16),
    };
    EXPECT_FALSE(ContentLayout::fromWindowLines(two, matcher, 1, 1000, 500).has_value());
    EXPECT_FALSE(ContentLayout::fromWindowLines({}, matcher, 2, 1000, 500).has_value());
    EXPECT_FALSE(ContentLayout::fromWindowLines(two, matcher, 5, 1000, 500).has_value());
    EXPECT_FALSE(ContentLayout::fromWindowLines(two, matcher, 2, 0, 500).has_value());
}

TEST(ContentLayout, ADeckReadingIsContradictedByWhatTheWindowShows) {
    ContentLayout::WindowDecks window;
    window.regions = DeckLayout(4, Rect{0, 0, 0.5, 0.5});
    window.trackIds = {QStringLiteral("plane"), QStringLiteral("ete"), std::nullopt,
                       QStringLiteral("garcons")};
    const auto id = [](const char* text) {
        return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    };
    struct Case {
        std::vector<const char*> read;  // per deck
        std::set<int> contradicted;
    };
    const Case cases[] = {
            {{"plane", "ete", nullptr, "garcons"}, {}},     // agreement
            {{nullptr, nullptr, nullptr, nullptr}, {}},     // nothing read
            {{"plane", "garcons", nullptr, nullptr}, {2}},  // deck 4's track read as deck 2
            {{"ete", "plane", nullptr, nullptr}, {1, 2}},   // swapped
            {{nullptr, "alors", nullptr, nullptr}, {2}},    // another track on deck 2
            {{nullptr, nullptr, "alors", nullptr}, {}},     // the window found deck 3 empty
            {{nullptr, nullptr, "plane", nullptr}, {3}},    // deck 1's track on deck 3
    };
    for (const Case& c : cases) {
        std::vector<std::optional<QString>> read;
        for (const char* text : c.read) {
            read.push_back(id(text));
        }
        EXPECT_EQ(ContentLayout::contradictedDecks(read, window), c.contradicted)
                << (c.read[0] ? c.read[0] : "-") << " " << (c.read[1] ? c.read[1] : "-") << " "
                << (c.read[2] ? c.read[2] : "-");
    }
}

TEST(ContentLayout, StackedDecksSideBySideAreDecksNotATable) {
    const CatalogMatcher matcher(mixxxCatalog());
    // Title, artist and counters left-aligned at one pitch on each of two decks, and a
    // library below with its title, artist and length columns.
    const std::vector<OCRLine> lines = {
            at("Ça plane pour moi", 20, 40, 150, 16),
            at("Plastic Bertrand", 20, 62, 130, 16),
            at("0:14.10", 20, 84, 60, 16),
            at("L’été indien", 520, 40, 100, 16),
            at("Joe Dassin", 520, 62, 90, 16),
            at("-3:06.41", 520, 84, 60, 16),
            at("Alors on danse", 20, 300, 120, 16),
            at("Stromae", 300, 300, 70, 16),
            at("3:27", 600, 300, 40, 16),
            at("Dernière danse", 20, 322, 120, 16),
            at("Indila", 300, 322, 60, 16),
            at("3:35", 600, 322, 40, 16),
            at("Get Lucky (Radio Edit)", 20, 344, 170, 16),
            at("Daft Punk", 300, 344, 80, 16),
            at("4:08", 600, 344, 40, 16),
    };
    const std::vector<bool> table = tableLines(lines, 1000, 500);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(table[i], i >= 6) << lines[i].text.toStdString();
    }
    const auto decks = ContentLayout::decksFromWindowLines(lines, matcher, 2, 1000, 500);
    ASSERT_TRUE(decks.has_value());
    EXPECT_EQ(decks->trackIds, (std::vector<std::optional<QString>>{QStringLiteral("plane"),
                                                                    QStringLiteral("ete")}));
}

TEST(ContentLayout, TheSameRecordOnTwoDecksIsNoContradiction) {
    const CatalogMatcher matcher(mixxxCatalog());
    // A DJ doubling a record: both decks show it.
    const std::vector<OCRLine> lines = {
            at("Ça plane pour moi", 2, 100, 150, 16),  at("Plastic Bertrand", 2, 120, 130, 16),
            at("0:14.10 -3:05.94", 300, 100, 140, 16), at("Ça plane pour moi", 520, 100, 150, 16),
            at("Plastic Bertrand", 520, 120, 130, 16), at("0:02.10 -3:17.94", 850, 100, 140, 16),
    };
    const auto window = ContentLayout::decksFromWindowLines(lines, matcher, 2, 1000, 500);
    ASSERT_TRUE(window.has_value());
    const auto plane = std::optional<QString>(QStringLiteral("plane"));
    EXPECT_EQ(window->trackIds, (std::vector<std::optional<QString>>{plane, plane}));
    EXPECT_EQ(ContentLayout::contradictedDecks({plane, plane}, *window), std::set<int>{});
    EXPECT_EQ(ContentLayout::contradictedDecks({std::nullopt, plane}, *window), std::set<int>{});
    // Shown on deck 1 alone, the record read on deck 2 still points at deck 1's pixels.
    ContentLayout::WindowDecks once = *window;
    once.trackIds[1] = std::nullopt;
    EXPECT_EQ(ContentLayout::contradictedDecks({plane, plane}, once), std::set<int>{2});
}

TEST(ContentLayout, TheLinesOfAPairShowingTwoTracksNameNoThirdAlone) {
    // The two lines show both the first two tracks; the upper alone is the third's
    // one-line "artist title", which a region holding both lines refuses.
    const CatalogMatcher matcher(std::vector<CatalogTrack>{
            {"one", "Stromae - Alors on danse", "Papaoutai"},
            {"two", "Papaoutai", "Stromae - Alors on danse"},
            {"alors", "Alors on danse", "Stromae"},
    });
    const std::vector<OCRLine> lines = {
            at("Stromae - Alors on danse", 2, 100, 190, 16),
            at("Papaoutai", 2, 120, 90, 16),
            at("0:14.10 -3:05.94", 300, 100, 140, 16),
    };
    EXPECT_FALSE(matchingTrack(lines, matcher).has_value());
    EXPECT_FALSE(ContentLayout::decksFromWindowLines(lines, matcher, 1, 1000, 500).has_value());
}

}  // namespace
}  // namespace zix
