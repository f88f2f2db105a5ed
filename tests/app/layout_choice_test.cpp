/*
 * Checks how candidate deck layouts are judged against what the whole Mixxx window shows.
 * regionReading simulates an OCR reading of one layout region from recorded window lines. Its
 * observations then go to agreeingReadyDecks, confirmsWindowReading and leavesFollowedUnread,
 * which decide which decks a layout can be trusted for. The catalog and the recorded window come
 * from fixtures shared with the capture tests.
 */
#include "app/tracking/layout_choice.h"

#include "capture/reading/deck_reading.h"
#include "mixxx/window_lines.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

using test::WindowLines;
using test::windowLines;

const std::vector<CatalogTrack>& tangoCatalog() {
    // The catalog holds near-duplicates on purpose: one title is a prefix of another by the same
    // artist, and two artists have two tracks each. A deck is therefore only read as a track when
    // the matcher can tell these apart.
    static const std::vector<CatalogTrack> catalog = {
            {"mx-101", QStringLiteral(u"Ça plane pour moi"), "Plastic Bertrand"},
            {"mx-102", QStringLiteral(u"L’été indien"), "Joe Dassin"},
            {"mx-103", "Alors on danse", "Stromae"},
            {"mx-104", QStringLiteral(u"Tous les garçons et les filles"),
             QStringLiteral(u"Françoise Hardy")},
            {"mx-105", QStringLiteral(u"Le temps de l’amour"), QStringLiteral(u"Françoise Hardy")},
            {"mx-106", QStringLiteral(u"Ça plane"), "Plastic Bertrand"},
            {"mx-107", "Papaoutai", "Stromae"},
    };
    return catalog;
}

// What a reading of one region gives: the window's lines lying mostly inside it, boxes
// made relative to it, read as a crop is read.
DeckObservation regionReading(const WindowLines& window, const Rect& region,
                              const CatalogMatcher& matcher) {
    std::vector<OCRLine> shown;
    // Each line's box is clipped to the region. Box and region are fractions of the window,
    // because their sizes are later multiplied by the window's pixel size.
    for (const OCRLine& line : window.lines) {
        const double left = std::max(line.box.x, region.x);
        const double right = std::min(line.box.x + line.box.width, region.x + region.width);
        const double bottom = std::max(line.box.y, region.y);
        const double top = std::min(line.box.y + line.box.height, region.y + region.height);
        // A line is kept only if at least half its width and half its height fall inside the
        // region. For a line at x 0.4 with width 0.2 and a region starting at 0.5, the overlap is
        // 0.1, exactly half, so the line is kept.
        if (right - left < 0.5 * line.box.width || top - bottom < 0.5 * line.box.height) {
            continue;
        }
        OCRLine local = line;
        // The clipped box is rescaled to the region. In the example above, the new x is (0.5 −
        // 0.5) / 0.5 = 0 and the new width is 0.1 / 0.5 = 0.2.
        local.box = Rect{(left - region.x) / region.width, (bottom - region.y) / region.height,
                         (right - left) / region.width, (top - bottom) / region.height};
        shown.push_back(local);
    }
    // readLines is given the region's size in pixels, its fraction times the window's pixel size,
    // so the crop is read at the scale a real crop would have.
    return readLines(shown, region.width * window.width, region.height * window.height, matcher)
            .observation;
}

TEST(LayoutChoice, AReadyDeckAlwaysShowsItsOwnTrack) {
    // The grid's second region covers deck 4 (the stacked right column starts higher than the
    // grid thinks): it reads deck 4's track with running counters. It must not count as
    // deck 2, nor any region as a deck whose track it does not show.
    const WindowLines window = windowLines("tango-4-2560-1");
    const CatalogMatcher matcher(tangoCatalog());
    // These are the track ids loaded on decks 1 to 4 in the recorded window, indexed by deck minus
    // one.
    const char* loaded[] = {"mx-101", "mx-102", "mx-103", "mx-104"};
    const auto windowDecks = ContentLayout::decksFromWindowLines(window.lines, matcher, 4,
                                                                 window.width, window.height);
    ASSERT_TRUE(windowDecks.has_value());
    // The layouts under test are every automatic four-deck candidate plus the regions the window
    // reading itself derived.
    std::vector<DeckLayout> layouts = CalibrationAudit::automaticCandidates(4);
    layouts.push_back(windowDecks->regions);
    std::set<int> readSomewhere;
    for (size_t index = 0; index < layouts.size(); ++index) {
        SCOPED_TRACE(index);
        const DeckLayout& layout = layouts[index];
        std::vector<DeckObservation> observations;
        for (const Rect& region : layout) {
            observations.push_back(regionReading(window, region, matcher));
        }
        // Observations are built in region order, so region i stands for deck i + 1. Each deck
        // accepted for a layout must carry exactly its loaded track; "nothing" in the message
        // marks an accepted deck that read no track.
        for (int deck : agreeingReadyDecks(observations, layout, windowDecks)) {
            readSomewhere.insert(deck);
            const auto& track = observations[static_cast<size_t>(deck) - 1].track;
            EXPECT_EQ(track ? track->id.toStdString() : std::string("nothing"), loaded[deck - 1])
                    << "deck " << deck;
        }
    }
    // Every deck reads somewhere, deck 2 too although its title reads "Lété indien" (its
    // apostrophe lost).
    EXPECT_EQ(readSomewhere, (std::set<int>{1, 2, 3, 4}));
}

TEST(LayoutChoice, TheRegionsConfirmTheFollowedDeckOrEveryDeckTheWindowFound) {
    const CatalogTrack one{"t1", "Alors on danse", "Stromae"};
    const CatalogTrack two{"t2", QStringLiteral(u"L’été indien"), "Joe Dassin"};
    // Each observation gets the given track and the same second member, 42.0, so only the tracks
    // differ between cases.
    const auto showing = [](std::vector<std::optional<CatalogTrack>> tracks) {
        std::vector<DeckObservation> observations;
        for (auto& track : tracks) {
            observations.push_back(DeckObservation{std::move(track), {42.0}});
        }
        return observations;
    };
    const std::vector<DeckObservation> window = showing({one, two});
    const std::vector<DeckObservation> swapped = showing({two, one});
    // In "twice", deck 2 shows deck 1's track, which disagrees with the window's reading of deck
    // 2.
    const std::vector<DeckObservation> twice = showing({one, one});
    const struct {
        const char* name;
        FollowMode followed;
        std::set<int> windowReady;
        std::set<int> regionReady;
        std::vector<DeckObservation> regions;
        bool confirmed;
    } cases[] = {
            {"followed deck ready in both", FollowMode::deck1, {1, 2}, {1}, window, true},
            {"followed deck unready in the regions", FollowMode::deck2, {1, 2}, {1}, window, false},
            {"followed deck on another track", FollowMode::deck1, {1, 2}, {1, 2}, swapped, false},
            // Without the followed deck, the decks the window found must hold.
            {"no followed deck in the window", FollowMode::deck1, {2}, {1, 2}, window, true},
            {"no followed deck, a deck missing", FollowMode::deck1, {2}, {1}, window, false},
            {"no followed deck, another track", FollowMode::deck1, {2}, {2}, twice, false},
            {"every deck the window found", FollowMode::playing, {1, 2}, {1, 2}, window, true},
            {"a deck the window found missing", FollowMode::playing, {1, 2}, {2}, window, false},
            {"more than the window found", FollowMode::master, {2}, {1, 2}, window, true},
            {"another track on a deck", FollowMode::master, {1, 2}, {1, 2}, twice, false},
            {"the window found nothing", FollowMode::playing, {}, {1, 2}, window, true},
    };
    for (const auto& entry : cases) {
        // Reading the cases together: a followed deck the window found must be ready in the
        // regions with the same track. Without it, every deck the window found must be. The
        // playing and master modes require every deck the window found, extra region decks are
        // allowed, and an empty window set is always confirmed.
        EXPECT_EQ(confirmsWindowReading(entry.windowReady, window, entry.regionReady, entry.regions,
                                        entry.followed),
                  entry.confirmed)
                << entry.name;
    }
}

TEST(LayoutChoice, ThePlayingDeckIsUnreadWhileADeckShowingSomethingIs) {
    const struct {
        const char* name;
        FollowMode followed;
        std::set<int> ready;
        std::set<int> shown;
        bool unread;
    } cases[] = {
            {"playing, nothing ready", FollowMode::playing, {}, {}, true},
            {"playing, a deck ready, nothing else seen", FollowMode::playing, {3}, {}, false},
            // Decks 3 and 4 read, decks 1 and 2 show tracks: any of them may be the one
            // that plays.
            {"playing, shown decks unread", FollowMode::playing, {3, 4}, {1, 2, 3, 4}, true},
            {"playing, every shown deck read", FollowMode::playing, {1, 3}, {1, 3}, false},
            {"MASTER, a deck unread", FollowMode::master, {1, 2, 3}, {1}, true},
            {"deck 2 read", FollowMode::deck2, {2}, {1, 2}, false},
            {"deck 2 unread", FollowMode::deck2, {1}, {1, 2}, true},
    };
    for (const auto& entry : cases) {
        // The cases pass 4 decks. For playing and master, the followed deck counts as unread when
        // nothing is ready or when any deck showing a track is not ready. For a named deck, only
        // that deck's readiness counts.
        EXPECT_EQ(leavesFollowedUnread(entry.ready, entry.followed, 4, entry.shown), entry.unread)
                << entry.name;
    }
}

}  // namespace
}  // namespace zix
