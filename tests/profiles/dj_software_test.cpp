/*
 * Checks the catalogue of supported DJ programs and how windows are tied to them. It covers their
 * menu order, raw values, display names and whether the MASTER follow mode is allowed, plus exact
 * lookup from raw text. It covers accepting an application by name, bundle id or window id, and
 * taking the application part from a window title. It covers the title a program shows while a
 * track plays or after a detection result. It ends with the follow modes offered per deck count
 * and matching of a stored window identity. Most tests are tables whose row label is printed on
 * failure.
 */
#include "profiles/dj_software.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zix {
namespace {

TEST(DJSoftwareTest, CasesInMenuOrderWithTheirTexts) {
    struct Row {
        DJSoftware software;
        const char* raw;
        QString name;
        bool master;
    };
    // Rows follow the order allSoftware() returns, so row i is menu entry i; only rekordbox allows
    // MASTER.
    const Row rows[] = {
            {DJSoftware::rekordbox, "rekordbox", QStringLiteral("Rekordbox"), true},
            {DJSoftware::serato, "serato", QStringLiteral("Serato DJ Pro / Lite"), false},
            {DJSoftware::virtualdj, "virtualdj", QStringLiteral("VirtualDJ"), false},
            {DJSoftware::traktor, "traktor", QStringLiteral("Traktor Pro"), false},
            {DJSoftware::djay, "djay", QStringLiteral("djay"), false},
            {DJSoftware::mixxx, "mixxx", QStringLiteral("Mixxx"), false},
            {DJSoftware::djuced, "djuced", QStringLiteral("DJUCED"), false},
            {DJSoftware::other, "other", QStringLiteral("Autre logiciel"), false},
    };
    // Sizes are compared first so the indexed loop cannot read past allSoftware().
    ASSERT_EQ(allSoftware().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(allSoftware()[i], rows[i].software);
        // rawValue and djSoftwareFromRaw must be inverses for every case.
        EXPECT_EQ(rawValue(rows[i].software), QLatin1String(rows[i].raw));
        EXPECT_EQ(name(rows[i].software), rows[i].name);
        EXPECT_EQ(allowsMaster(rows[i].software), rows[i].master);
        EXPECT_EQ(djSoftwareFromRaw(QLatin1String(rows[i].raw)), rows[i].software);
    }
}

TEST(DJSoftwareTest, RawValueLookupIsExact) {
    // Lookup is sensitive to case and spaces: capitalised names, padded text, the empty string, a
    // translated word and a capitalised Other all give no value.
    for (const char* text :
         {"Rekordbox", "REKORDBOX", " serato", "serato ", "", "autre", "Other"}) {
        EXPECT_FALSE(djSoftwareFromRaw(QLatin1String(text)).has_value()) << text;
    }
}

TEST(DJSoftwareTest, AcceptsApplications) {
    struct Row {
        const char* label;
        DJSoftware software;
        QString applicationName;
        QString bundleID;
        bool accepted;
    };
    const QString rekordboxBundle = QStringLiteral("com.pioneerdj.rekordboxdj");
    // Per the rows, other accepts any name, even an empty one. Rekordbox also accepts its bundle
    // id, but only with the exact letter case; otherwise the name decides. The bundle id counts
    // for no other program. Names are folded over case, accents and punctuation, so DJ-UCÉD
    // matches djuced. Version suffixes pass for several programs, but Mixxx must match whole, so
    // Mixxx 2.4 fails. Named editions such as Serato Studio, Serato DJ Intro, Traktor Controller
    // Editor and djay Lite are refused, while djay Pro AI passes.
    const Row rows[] = {
            // The labelled expectations of the software check group.
            {"Serato Lite profile", DJSoftware::serato, QStringLiteral("Serato DJ Lite"), {}, true},
            {"Studio is not a DJ deck profile",
             DJSoftware::serato,
             QStringLiteral("Serato Studio"),
             {},
             false},
            {"controller editor excluded",
             DJSoftware::traktor,
             QStringLiteral("Traktor Controller Editor"),
             {},
             false},
            // Further edges.
            {"other takes anything", DJSoftware::other, {}, {}, true},
            {"other takes a named app", DJSoftware::other, QStringLiteral("Firefox"), {}, true},
            {"rekordbox bundle whatever the name", DJSoftware::rekordbox,
             QStringLiteral("Something"), rekordboxBundle, true},
            {"rekordbox bundle case differs, name decides (no)", DJSoftware::rekordbox,
             QStringLiteral("Something"), QStringLiteral("com.pioneerdj.RekordboxDJ"), false},
            {"rekordbox bundle case differs, name decides (yes)", DJSoftware::rekordbox,
             QStringLiteral("rekordbox 6"), QStringLiteral("COM.PIONEERDJ.REKORDBOXDJ"), true},
            {"rekordbox by folded name",
             DJSoftware::rekordbox,
             QStringLiteral("Rekordbox"),
             {},
             true},
            {"bundle ignored for serato", DJSoftware::serato, QStringLiteral("Finder"),
             rekordboxBundle, false},
            {"serato dj exactly", DJSoftware::serato, QStringLiteral("Serato DJ"), {}, true},
            {"serato dj pro", DJSoftware::serato, QStringLiteral("Serato DJ Pro"), {}, true},
            {"serato dj intro", DJSoftware::serato, QStringLiteral("Serato DJ Intro"), {}, false},
            {"virtualdj spaced",
             DJSoftware::virtualdj,
             QStringLiteral("Virtual DJ 2024"),
             {},
             true},
            {"traktor pro 3", DJSoftware::traktor, QStringLiteral("Traktor Pro 3"), {}, true},
            {"traktor alone", DJSoftware::traktor, QStringLiteral("Traktor"), {}, true},
            {"mixxx", DJSoftware::mixxx, QStringLiteral("Mixxx"), {}, true},
            {"mixxx with version", DJSoftware::mixxx, QStringLiteral("Mixxx 2.4"), {}, false},
            {"mixxx lower case", DJSoftware::mixxx, QStringLiteral("mixxx"), {}, true},
            {"djay", DJSoftware::djay, QStringLiteral("djay"), {}, true},
            {"djay pro", DJSoftware::djay, QStringLiteral("djay Pro"), {}, true},
            {"djay pro ai", DJSoftware::djay, QStringLiteral("djay Pro AI"), {}, true},
            {"djay lite", DJSoftware::djay, QStringLiteral("djay Lite"), {}, false},
            {"djuced", DJSoftware::djuced, QStringLiteral("DJUCED 6"), {}, true},
            {"accents and punctuation folded",
             DJSoftware::djuced,
             QStringLiteral("DJ-UCÉD"),
             {},
             true},
            {"wrong software", DJSoftware::mixxx, QStringLiteral("Serato DJ Pro"), {}, false},
            {"empty name", DJSoftware::rekordbox, {}, {}, false},
    };
    for (const Row& row : rows) {
        // Streaming the label into the failure message tells failing rows apart inside the one
        // loop.
        EXPECT_EQ(accepts(row.software, row.applicationName, row.bundleID), row.accepted)
                << row.label;
    }
}

// An application is recognised by its name or by its id, whatever their letter case.
TEST(DJSoftwareTest, ApplicationRecognisedByNameOrId) {
    struct Row {
        const char* label;
        DJSoftware software;
        QString applicationName;
        QString applicationID;
        bool accepted;
    };
    // Per the rows, the id matches when it equals a folded program name whatever its case, or when
    // its last dot-separated part does. That is why org.mixxx.Mixxx passes while org.mixxx.Helper
    // and mixxx-helper fail. A handle like window:2 matches nothing, whether given as name or as
    // id, while a real name still matches beside it.
    const Row rows[] = {
            {"entry name", DJSoftware::mixxx, QStringLiteral("Mixxx"),
             QStringLiteral("org.mixxx.Mixxx"), true},
            {"desktop entry id, last part", DJSoftware::mixxx, QStringLiteral("DJ"),
             QStringLiteral("org.mixxx.Mixxx"), true},
            {"window class", DJSoftware::mixxx, {}, QStringLiteral("mixxx"), true},
            {"window class upper case", DJSoftware::mixxx, {}, QStringLiteral("MIXXX"), true},
            {"name from a title", DJSoftware::mixxx, QStringLiteral("mixxx"),
             QStringLiteral("window:2"), true},
            {"GNOME's window id is no name", DJSoftware::mixxx, QStringLiteral("window:2"),
             QStringLiteral("window:2"), false},
            {"id whole must be the name",
             DJSoftware::mixxx,
             {},
             QStringLiteral("mixxx-helper"),
             false},
            {"id ending otherwise",
             DJSoftware::mixxx,
             {},
             QStringLiteral("org.mixxx.Helper"),
             false},
            {"rekordbox entry id", DJSoftware::rekordbox, QStringLiteral("Something"),
             QStringLiteral("com.pioneerdj.rekordboxdj"), true},
            {"serato id", DJSoftware::serato, {}, QStringLiteral("com.serato.SeratoDJPro"), true},
            {"wrong software everywhere", DJSoftware::traktor, QStringLiteral("Mixxx"),
             QStringLiteral("org.mixxx.Mixxx"), false},
            {"nothing", DJSoftware::mixxx, {}, {}, false},
    };
    for (const Row& row : rows) {
        // Either the name or the id may carry the match; a name and an id that both belong to
        // another program give false.
        EXPECT_EQ(acceptsApplication(row.software, row.applicationName, row.applicationID),
                  row.accepted)
                << row.label;
    }
}

TEST(DJSoftwareTest, TitleApplicationPartIsWhatComesAfterTheLastSeparator) {
    // The part after the last spaced separator (" | ", " — ", " – " or " - ") is returned trimmed.
    // A hyphen inside AC-DC does not split, and a title with no separator is returned whole. As
    // the last row shows, a plain track title can yield a part that names no program.
    const std::pair<QString, QString> rows[] = {
            {QStringLiteral("Mixxx"), QStringLiteral("Mixxx")},
            {QStringLiteral("Plastic Bertrand - Ça plane pour moi | Mixxx"),
             QStringLiteral("Mixxx")},
            {QStringLiteral("Page | Site — Mozilla Firefox"), QStringLiteral("Mozilla Firefox")},
            {QStringLiteral("Set – djay Pro"), QStringLiteral("djay Pro")},
            {QStringLiteral("AC-DC - Thunderstruck"), QStringLiteral("Thunderstruck")},
            {QStringLiteral("  Mixxx  "), QStringLiteral("Mixxx")},
            {QString(), QString()},
    };
    for (const auto& [title, part] : rows) {
        EXPECT_EQ(titleApplicationPart(title), part) << title.toStdString();
    }
}

// What the window's title becomes while a track plays, where the software is known to do so.
TEST(DJSoftwareTest, WindowTitleWhileATrackPlays) {
    // For mixxx the title is "Artist - Title | Mixxx", or "Title | Mixxx" when the artist is empty
    // or only spaces. An empty track title gives no value, as do programs whose titles are not
    // modelled here.
    const struct {
        DJSoftware software;
        CatalogTrack track;
        std::optional<QString> title;
    } rows[] = {
            {DJSoftware::mixxx,
             {"t1", "Ça plane pour moi", "Plastic Bertrand"},
             QStringLiteral("Plastic Bertrand - Ça plane pour moi | Mixxx")},
            {DJSoftware::mixxx, {"t2", "Intro", ""}, QStringLiteral("Intro | Mixxx")},
            {DJSoftware::mixxx, {"t3", "Intro", "  "}, QStringLiteral("Intro | Mixxx")},
            {DJSoftware::mixxx, {"t4", "", "Stromae"}, std::nullopt},
            {DJSoftware::rekordbox, {"t5", "Papaoutai", "Stromae"}, std::nullopt},
            {DJSoftware::other, {"t6", "Papaoutai", "Stromae"}, std::nullopt},
    };
    for (const auto& row : rows) {
        // The track id names the failing row.
        EXPECT_EQ(windowTitleWhilePlaying(row.software, row.track), row.title)
                << row.track.id.toStdString();
    }
}

// After each published result: the title the window shows, where the panel can tell.
TEST(DJSoftwareTest, ExpectedWindowTitleAfterAResult) {
    // Results refer to tracks by id and are resolved against this catalogue; t9 is absent from it,
    // which one row relies on.
    const std::vector<CatalogTrack> catalog = {{"t1", "Alors on danse", "Stromae"},
                                               {"t2", "Intro", ""}};
    // Builds a result from a status and an optional track id; the other two fields are the same in
    // every row.
    const auto result = [](const char* status, std::optional<QString> track) {
        return DetectionResult{status, std::move(track), 1, {}};
    };
    // A playing known track gives the mixxx title for that track. A paused result gives the bare
    // "Mixxx" only when following whichever deck plays; with a fixed deck followed, another deck
    // may still be playing. An unknown track, reading, unavailable or a program without modelled
    // titles gives no expectation.
    const struct {
        const char* label;
        DJSoftware software;
        FollowMode mode;
        DetectionResult result;
        std::optional<QString> title;
    } rows[] = {
            {"playing", DJSoftware::mixxx, FollowMode::deck1, result("playing", "t1"),
             QStringLiteral("Stromae - Alors on danse | Mixxx")},
            {"playing, automatic", DJSoftware::mixxx, FollowMode::playing, result("playing", "t2"),
             QStringLiteral("Intro | Mixxx")},
            {"nothing plays", DJSoftware::mixxx, FollowMode::playing,
             result("paused", std::nullopt), QStringLiteral("Mixxx")},
            {"followed deck paused, another may play", DJSoftware::mixxx, FollowMode::deck2,
             result("paused", std::nullopt), std::nullopt},
            {"track not in the catalog", DJSoftware::mixxx, FollowMode::deck1,
             result("playing", "t9"), std::nullopt},
            {"reading", DJSoftware::mixxx, FollowMode::playing, result("reading", std::nullopt),
             std::nullopt},
            {"unavailable", DJSoftware::mixxx, FollowMode::playing,
             result("unavailable", std::nullopt), std::nullopt},
            {"software whose titles are unknown", DJSoftware::rekordbox, FollowMode::playing,
             result("playing", "t1"), std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(expectedWindowTitle(row.software, row.mode, row.result, catalog), row.title)
                << row.label;
    }
}

TEST(DJSoftwareTest, FollowModesPerSoftwareAndDeckCount) {
    // Each program and deck count from 1 to 4 is checked, with SCOPED_TRACE naming both in any
    // failure.
    for (DJSoftware software : allSoftware()) {
        for (int deckCount = 1; deckCount <= 4; ++deckCount) {
            SCOPED_TRACE(rawValue(software).toStdString() + " " + std::to_string(deckCount));
            const auto modes = availableFollowModes(software, deckCount);
            const bool hasMaster =
                    std::find(modes.begin(), modes.end(), FollowMode::master) != modes.end();
            // "all configured decks are selectable"
            std::vector<FollowMode> decks;
            // namedDeck separates per-deck modes from the others such as playing and master.
            std::copy_if(modes.begin(), modes.end(), std::back_inserter(decks),
                         [](FollowMode m) { return namedDeck(m).has_value(); });
            // Exactly one mode per configured deck is required; the assertion stops before decks
            // is indexed out of range.
            ASSERT_EQ(decks.size(), static_cast<size_t>(deckCount));
            for (int deck = 1; deck <= deckCount; ++deck) {
                // The deck modes must come in order, with rawValue giving deck numbers 1 to
                // deckCount.
                EXPECT_EQ(rawValue(decks[deck - 1]), deck);
            }
            // "unverified MASTER is never offered"
            EXPECT_EQ(hasMaster, software == DJSoftware::rekordbox);
            // The playing deck first (after MASTER for rekordbox), then deck 1.
            const std::vector<FollowMode> head =
                    software == DJSoftware::rekordbox
                            ? std::vector<FollowMode>{FollowMode::master, FollowMode::playing,
                                                      FollowMode::deck1}
                            : std::vector<FollowMode>{FollowMode::playing, FollowMode::deck1};
            // Only the leading modes are pinned here; the deck check above covers the rest.
            ASSERT_GE(modes.size(), head.size());
            EXPECT_TRUE(std::equal(head.begin(), head.end(), modes.begin()));
        }
        // Deck counts outside 1 to 4, negative ones included, offer no modes.
        for (int deckCount : {-1, 0, 5, 100}) {
            EXPECT_TRUE(availableFollowModes(software, deckCount).empty());
        }
    }
    // The full list for rekordbox with two decks pins the exact order end to end.
    EXPECT_EQ(availableFollowModes(DJSoftware::rekordbox, 2),
              (std::vector<FollowMode>{FollowMode::master, FollowMode::playing, FollowMode::deck1,
                                       FollowMode::deck2}));
}

TEST(DJSoftwareTest, WindowIdentityMatchesOnlyAllThreeFields) {
    // The identity holds two numbers and an id string, and matches() needs all three equal. The id
    // is compared with its letter case, and process:1234 does not stand in for the stored id, even
    // though its digits equal the second number.
    const DJWindowIdentity identity{42, 1234, QStringLiteral("org.mixxx.Mixxx")};
    EXPECT_TRUE(identity.matches(42, 1234, QStringLiteral("org.mixxx.Mixxx")));
    EXPECT_FALSE(identity.matches(43, 1234, QStringLiteral("org.mixxx.Mixxx")));
    EXPECT_FALSE(identity.matches(42, 1235, QStringLiteral("org.mixxx.Mixxx")));
    EXPECT_FALSE(identity.matches(42, 1234, QStringLiteral("org.mixxx.mixxx")));
    EXPECT_FALSE(identity.matches(42, 1234, QStringLiteral("process:1234")));
    // Equality compares the same three fields as matches().
    EXPECT_EQ(identity, (DJWindowIdentity{42, 1234, QStringLiteral("org.mixxx.Mixxx")}));
    EXPECT_NE(identity, (DJWindowIdentity{42, 1234, QStringLiteral("process:1234")}));
}

}  // namespace
}  // namespace zix
