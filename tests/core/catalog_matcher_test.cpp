/*
 * Table-driven tests for CatalogMatcher and matchingTrack, which take OCR lines read off a screen
 * and name at most one catalog track. A track is named only when its whole normalised title and
 * its artist are shown and no other track is shown as well. The parametrised suites cover line
 * order, presentation suffixes, titles split over neighbouring lines, lines cut at the region's
 * edge, lost or altered apostrophes, self-titled tracks and deck readouts. Further tests open up
 * the index itself (entriesUnder, keyCount, elided forms and the begins/ends flags), the
 * confidence floor, non-finite inputs, and linesShowing, which returns the lines that gave the
 * match. Each suite builds one static matcher and shares it across its cases.
 */
#include "core/catalog_matcher.h"

#include "core_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zix {
namespace {

using testing_fixtures::generatedCatalog;
using testing_fixtures::line;
using testing_fixtures::lines;
using testing_fixtures::track;

// Normalised, "desir" begins "desir extended mix". The typographic apostrophe in the artist reads
// as a space, giving "jean d arc". The "dup" record is filed twice, as
// FilesEachTrackUnderItsThreeKeysInCatalogOrder shows.
std::vector<CatalogTrack> eventCatalog() {
    return {
            track("one", u"Désir (Extended Mix)", u"Jean d\u2019Arc"),
            track("two", u"Désir", u"Marie Laforêt"),
            track("three", u"Midnight City", u"M83"),
            track("four", u"Somewhere Only We Know", u"Keane"),
            track("dup", u"Same Song", u"Same Artist"),
            track("dup", u"Same Song", u"Same Artist"),
    };
}

std::optional<QString> matchedId(const std::vector<OCRLine>& shown, const CatalogMatcher& matcher) {
    const auto found = matchingTrack(shown, matcher);
    // Only the ID is kept; an empty optional means that no track was named.
    return found ? std::optional<QString>(found->id) : std::nullopt;
}

struct MatchCase {
    const char* name;
    std::vector<OCRLine> shown;
    const char* expectedId;  // nullptr: no track
};

// The case's track is the one found, or none when it names none.
void expectMatch(const MatchCase& c, const CatalogMatcher& matcher) {
    const auto id = matchedId(c.shown, matcher);
    if (c.expectedId == nullptr) {
        // gtest evaluates the streamed message only when the check fails, so id is dereferenced
        // only when it holds a value.
        EXPECT_FALSE(id.has_value()) << id->toStdString();
    } else {
        // An empty optional never equals the expected ID, so a missing match fails here as well.
        EXPECT_EQ(id, QString::fromLatin1(c.expectedId));
    }
}

class MatchingTrack : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchingTrack, FindsTheOneTrackShown) {
    // Static, so the index is built once for every case of the suite.
    static const CatalogMatcher matcher(eventCatalog());
    const MatchCase& c = GetParam();
    expectMatch(c, matcher);
}

std::vector<MatchCase> matchCases() {
    const auto t = [](const char16_t* text) { return QString::fromUtf16(text); };
    // Case, accents and dash kinds are ignored, and the artist may come before or after the title.
    // A title or artist alone, or two tracks shown at once, names nothing. A suffix such as
    // Official Video, Lyrics or Visualizer is dropped once, and only as a separate word on one
    // line; "(Live)" is part of the title. A title may run over two adjacent lines, but not across
    // a readable line in between. A record listed twice counts as one track.
    return {
            {"ExactTitleAndArtist", lines({t(u"DESIR (EXTENDED MIX)"), t(u"JEAN D ARC")}), "one"},
            {"ArtistAboveTitle", lines({t(u"Jean d'Arc"), t(u"désir – extended mix")}), "one"},
            {"TruncatedTitle", lines({t(u"DÉSIR"), t(u"Jean d\u2019Arc")}), nullptr},
            {"TitleAlone", lines({t(u"Midnight City")}), nullptr},
            {"ArtistAlone", lines({t(u"M83")}), nullptr},
            {"BothTracksShown",
             lines({t(u"Désir (Extended Mix)"), t(u"Jean d\u2019Arc"), t(u"Désir"),
                    t(u"Marie Laforêt")}),
             nullptr},
            {"ArtistDashTitle", lines({t(u"m83 — MIDNIGHT CITY")}), "three"},
            {"TitleDashArtist", lines({t(u"Midnight City - M83")}), "three"},
            {"DashLineWithSuffix", lines({t(u"M83 - Midnight City (Official Audio)")}), "three"},
            {"OfficialVideoSuffix", lines({t(u"Midnight City (Official Video)"), t(u"M83")}),
             "three"},
            {"OfficialLyricVideoSuffix",
             lines({t(u"Midnight City [Official Lyric Video]"), t(u"M83")}), "three"},
            {"LyricsSuffix", lines({t(u"Midnight City lyrics"), t(u"M83")}), "three"},
            {"VisualizerSuffix", lines({t(u"M83"), t(u"Midnight City | Visualizer")}), "three"},
            {"LiveIsNoSuffix", lines({t(u"Midnight City (Live)"), t(u"M83")}), nullptr},
            {"SuffixRemovedOnce", lines({t(u"Midnight City Lyrics Lyrics"), t(u"M83")}), nullptr},
            {"SuffixWithoutSpace", lines({t(u"Midnight Citylyrics"), t(u"M83")}), nullptr},
            {"JoinedPairsAreNotSuffixTested",
             lines({t(u"Midnight"), t(u"City Official Video"), t(u"M83")}), nullptr},
            {"TitleOverTwoLines", lines({t(u"Somewhere Only"), t(u"We Know"), t(u"KEANE")}),
             "four"},
            {"ArtistThenTitleOnNextLine", lines({t(u"Keane"), t(u"Somewhere Only We Know")}),
             "four"},
            {"BrokenTitleSplitByAnotherLine",
             lines({t(u"Somewhere Only"), t(u"128 BPM"), t(u"We Know"), t(u"Keane")}), nullptr},
            {"ExtraLinesDoNotDisturb",
             lines({t(u"Uploaded by DJ X"), t(u"Midnight City"), t(u"Electronic"), t(u"M83"),
                    t(u"120 BPM"), t(u"8A")}),
             "three"},
            {"SameIdTwiceCountsOnce", lines({t(u"Same Song"), t(u"Same Artist")}), "dup"},
            {"PunctuationOnly", lines({t(u"!!!"), t(u"\u2014"), t(u"")}), nullptr},
            {"NoLines", {}, nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchingTrack, testing::ValuesIn(matchCases()),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                             // gtest needs each case name to be unique and made of letters, digits
                             // and underscores.
                             return std::string(info.param.name);
                         });

// A catalog with distractors: a shorter title by the same artist, a "(Live)" version, a
// title that begins another one.
std::vector<CatalogTrack> distractorCatalog() {
    // Some titles begin another title of the same artist (with "(Live)" added, or "Intro" before
    // "Introduction"), and some end one ("Mix" inside "Remix"). One title starts with "By", to
    // tell it from a "by" written before the artist.
    return {
            track("plane", u"Ça plane pour moi", u"Plastic Bertrand"),
            track("plane-live", u"Ça plane pour moi (Live)", u"Plastic Bertrand"),
            track("intro", u"Intro", u"The xx"),
            track("introduction", u"Introduction", u"The xx"),
            track("lucky", u"Get Lucky", u"Daft Punk"),
            track("by", u"By Your Side", u"Sade"),
            track("mix", u"Mix", u"Burial"),
            track("remix", u"Remix", u"Burial"),
    };
}

// A cut edge means the OCR line touches the region's border there, so the text may go on beyond
// what was read.
enum class Cut { none, start, end, both };

OCRLine shownLine(const char16_t* text, Cut cut = Cut::none) {
    OCRLine shown = line(QString::fromUtf16(text));
    shown.cutStart = cut == Cut::start || cut == Cut::both;
    shown.cutEnd = cut == Cut::end || cut == Cut::both;
    return shown;
}

// true cuts both ends, the worst case.
OCRLine shownLine(const char16_t* text, bool cut) {
    return shownLine(text, cut ? Cut::both : Cut::none);
}

class MatchingWithDistractors : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchingWithDistractors, NeverTakesACutTitleForAShorterOne) {
    static const CatalogMatcher matcher(distractorCatalog());
    const MatchCase& c = GetParam();
    expectMatch(c, matcher);
}

std::vector<MatchCase> distractorCases() {
    // A separate lowercase or capital "by" before the artist is dropped, but a title that starts
    // with "By" keeps it. A cut line matches only when no longer title of the same artist could
    // hide behind the cut. A cut at the end blocks a title that begins another, and a cut at the
    // start blocks a title that ends another. So the short title cut only at its start still
    // matches, because its longer version extends it only at the end, while "Intro" cut at both
    // ends matches nothing. A cut title with no longer sibling still matches.
    return {
            {"ByBeforeArtist", {shownLine(u"Get Lucky"), shownLine(u"by Daft Punk")}, "lucky"},
            {"ByInCapitals", {shownLine(u"GET LUCKY"), shownLine(u"BY DAFT PUNK")}, "lucky"},
            {"ByBeforeTitleStaysPartOfIt",
             {shownLine(u"By Your Side"), shownLine(u"by Sade")},
             "by"},
            {"ByAloneIsNoArtist", {shownLine(u"Get Lucky"), shownLine(u"by")}, nullptr},
            {"ByGluedIsNoPrefix", {shownLine(u"Get Lucky"), shownLine(u"byDaft Punk")}, nullptr},
            {"ShortTitleWholeOnScreen",
             {shownLine(u"Ça plane pour moi"), shownLine(u"Plastic Bertrand")},
             "plane"},
            {"LiveVersionWholeOnScreen",
             {shownLine(u"Ça plane pour moi (Live)"), shownLine(u"Plastic Bertrand")},
             "plane-live"},
            {"TitleCutAtTheEdge",
             {shownLine(u"Ça plane pour moi", true), shownLine(u"Plastic Bertrand")},
             nullptr},
            {"ArtistAndTitleCutOnOneLine",
             {shownLine(u"Plastic Bertrand - Ça plane pour moi", true)},
             nullptr},
            {"CutTitleJoinedWithArtist",
             {shownLine(u"Ça plane pour moi", true), shownLine(u"by Plastic Bertrand")},
             nullptr},
            {"CutLiveTitleStillWhole",
             {shownLine(u"Ça plane pour moi (Live)", true), shownLine(u"Plastic Bertrand")},
             "plane-live"},
            {"TitleCutInsideAWord", {shownLine(u"Intro", true), shownLine(u"The xx")}, nullptr},
            {"ShortTitleWhole", {shownLine(u"Intro"), shownLine(u"The xx")}, "intro"},
            // A longer title begins with "Ça plane pour moi": only its end matters.
            {"TitleCutAtItsStartOnly",
             {shownLine(u"Ça plane pour moi", Cut::start), shownLine(u"Plastic Bertrand")},
             "plane"},
            {"TitleCutAtItsEndOnly",
             {shownLine(u"Ça plane pour moi", Cut::end), shownLine(u"Plastic Bertrand")},
             nullptr},
            // A longer title ends with "Mix": only its start matters.
            {"EndingTitleCutAtItsEnd", {shownLine(u"Mix", Cut::end), shownLine(u"Burial")}, "mix"},
            {"EndingTitleCutAtItsStart",
             {shownLine(u"Mix", Cut::start), shownLine(u"Burial")},
             nullptr},
            {"TitleAndByArtistCutAtTheirStart",
             {shownLine(u"Ça plane pour moi", Cut::start),
              shownLine(u"by Plastic Bertrand", Cut::start)},
             "plane"},
            {"CutTitleWithoutLongerOne",
             {shownLine(u"Get Lucky", true), shownLine(u"Daft Punk")},
             "lucky"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchingWithDistractors, testing::ValuesIn(distractorCases()),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                             return std::string(info.param.name);
                         });

// Elisions: recognition drops or changes the apostrophe of "L’été indien"; the catalog also
// holds the shorter "L’été" and a "(Live)" version by the same artist.
std::vector<CatalogTrack> elisionCatalog() {
    // Once apostrophes are dropped, "L’amour fou" becomes "lamour fou", which the plain "Lamour"
    // begins even though neither catalog text shows that overlap.
    return {
            track("indien", u"L\u2019été indien", u"Joe Dassin"),
            track("ete", u"L\u2019été", u"Joe Dassin"),
            track("indien-live", u"L\u2019été indien (Live)", u"Joe Dassin"),
            track("vanille", u"Vanille fraise", u"L\u2019Impératrice"),
            track("amour", u"Le temps de l\u2019amour", u"Françoise Hardy"),
            // Twins once apostrophes are dropped: nothing but the apostrophe tells them apart.
            track("dont", u"Don\u2019t Go", u"Yazoo"),
            track("do-nt", u"Do\u2019nt Go", u"Yazoo"),
            // Without an apostrophe in the catalog, but a longer title of the same artist has
            // one: dropped, "Lamour" begins it.
            track("lamour", u"Lamour", u"Zaz"),
            track("lamour-fou", u"L\u2019amour fou", u"Zaz"),
    };
}

class MatchingElisions : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchingElisions, TakesALostApostropheOnlyAsAWholeText) {
    static const CatalogMatcher matcher(elisionCatalog());
    const MatchCase& c = GetParam();
    expectMatch(c, matcher);
}

std::vector<MatchCase> elisionCases() {
    // Typewriter, typographic, opening-quote, modifier-letter and grave-accent apostrophes, and a
    // space, all stand for the catalog's apostrophe. A dropped apostrophe matches only a whole
    // text, and the cut-line and whole-text rules still refuse shorter or longer titles. The two
    // tracks that differ only by their apostrophe's position collide once it is dropped, so only a
    // line that keeps the apostrophe names one of them. A title split or run together still
    // matches nothing.
    return {
            {"ApostropheLost", {shownLine(u"Lété indien"), shownLine(u"Joe Dassin")}, "indien"},
            {"TypewriterApostrophe",
             {shownLine(u"L'été indien"), shownLine(u"Joe Dassin")},
             "indien"},
            {"TypographicApostrophe",
             {shownLine(u"L\u2019été indien"), shownLine(u"Joe Dassin")},
             "indien"},
            {"OpeningQuoteForApostrophe",
             {shownLine(u"L\u2018été indien"), shownLine(u"Joe Dassin")},
             "indien"},
            {"ModifierLetterApostrophe",
             {shownLine(u"L\u02BCété indien"), shownLine(u"Joe Dassin")},
             "indien"},
            {"GraveAccentForApostrophe",
             {shownLine(u"L`été indien"), shownLine(u"Joe Dassin")},
             "indien"},
            {"SpaceForApostrophe",
             {shownLine(u"L été indien"), shownLine(u"Joe Dassin")},
             "indien"},
            {"ApostropheLostInCapitals",
             {shownLine(u"LÉTÉ INDIEN"), shownLine(u"JOE DASSIN")},
             "indien"},
            {"ApostropheLostOnOneLine", {shownLine(u"Joe Dassin - Lété indien")}, "indien"},
            {"ApostropheLostByArtistPrefix",
             {shownLine(u"Lété indien"), shownLine(u"by Joe Dassin")},
             "indien"},
            {"ApostropheLostInTheArtist",
             {shownLine(u"Vanille fraise"), shownLine(u"LImpératrice")},
             "vanille"},
            {"ApostropheLostInsideATitle",
             {shownLine(u"Le temps de lamour"), shownLine(u"Françoise Hardy")},
             "amour"},
            {"ShortTitleWholeWithoutApostrophe",
             {shownLine(u"Lété"), shownLine(u"Joe Dassin")},
             "ete"},
            {"LiveVersionWithoutApostrophe",
             {shownLine(u"Lété indien (Live)"), shownLine(u"Joe Dassin")},
             "indien-live"},
            // Refusals: the whole-text rule and the cut-line rule hold without apostrophes.
            {"CutTitleNeverTheShorterOne",
             {shownLine(u"Lété", true), shownLine(u"Joe Dassin")},
             nullptr},
            {"CutTitleNeverTheStudioVersion",
             {shownLine(u"Lété indien", true), shownLine(u"Joe Dassin")},
             nullptr},
            {"CutOneLineNeverTheShorterOne", {shownLine(u"Joe Dassin - Lété", true)}, nullptr},
            {"PartOfTheTitle", {shownLine(u"Lété ind"), shownLine(u"Joe Dassin")}, nullptr},
            {"WordsRunTogether", {shownLine(u"Létéindien"), shownLine(u"Joe Dassin")}, nullptr},
            {"TitleWithoutItsArtist", {shownLine(u"Lété indien"), shownLine(u"Joe")}, nullptr},
            {"ArtistWithoutApostropheIsNoOtherArtist",
             {shownLine(u"Vanille fraise"), shownLine(u"L Impératrice Live")},
             nullptr},
            {"TwinsWithoutTheirApostrophe", {shownLine(u"Dont Go"), shownLine(u"Yazoo")}, nullptr},
            {"TwinWithItsApostrophe", {shownLine(u"Don't Go"), shownLine(u"Yazoo")}, "dont"},
            {"OtherTwinWithItsApostrophe",
             {shownLine(u"Do\u2019nt Go"), shownLine(u"Yazoo")},
             "do-nt"},
            {"PlainTitleWhole", {shownLine(u"Lamour"), shownLine(u"Zaz")}, "lamour"},
            {"PlainTitleCutNeverTheShorterOne",
             {shownLine(u"Lamour", true), shownLine(u"Zaz")},
             nullptr},
            {"LongerTitleWithoutApostrophe",
             {shownLine(u"Lamour fou"), shownLine(u"Zaz")},
             "lamour-fou"},
            {"BothTracksWithoutApostrophes",
             {shownLine(u"Lété indien"), shownLine(u"Joe Dassin"), shownLine(u"Vanille fraise"),
              shownLine(u"LImpératrice")},
             nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchingElisions, testing::ValuesIn(elisionCases()),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MatchingElisions, StaysAsItWasWithoutApostrophes) {
    // Neither the catalog nor the lines hold an apostrophe: dropping them changes nothing, and
    // a track that shows by its plain texts is never traded for another without apostrophes.
    const CatalogMatcher plain({track("a", u"Lete indien", u"Joe Dassin")});
    // Without an apostrophe in the catalog, the matcher keeps no elided forms.
    EXPECT_FALSE(plain.hasElisions());
    EXPECT_EQ(matchedId({shownLine(u"Lete indien"), shownLine(u"Joe Dassin")}, plain),
              QStringLiteral("a"));
    // A line holding an apostrophe still finds the plain catalog title.
    EXPECT_EQ(matchedId({shownLine(u"L'ete indien"), shownLine(u"Joe Dassin")}, plain),
              QStringLiteral("a"));
    // One track spells the title with its apostrophe and the other without. Each line goes to the
    // track spelled like it, and an apostrophe in a place neither track has finds nothing.
    const CatalogMatcher both({track("spaced", u"L\u2019été indien", u"Joe Dassin"),
                               track("glued", u"Lété indien", u"Joe Dassin")});
    EXPECT_TRUE(both.hasElisions());
    EXPECT_EQ(matchedId({shownLine(u"L'été indien"), shownLine(u"Joe Dassin")}, both),
              QStringLiteral("spaced"));
    EXPECT_EQ(matchedId({shownLine(u"Lété indien"), shownLine(u"Joe Dassin")}, both),
              QStringLiteral("glued"));
    EXPECT_FALSE(matchedId({shownLine(u"Lét'é indien"), shownLine(u"Joe Dassin")}, both));
}

TEST(CatalogMatcher, FilesTextsWithoutApostrophesAndMarksTheirTwins) {
    const CatalogMatcher matcher(elisionCatalog());
    // Collects the IDs filed under an elided key, in the order forEachElidedUnder gives them; the
    // callback returns true for every entry.
    const auto elidedIds = [&](const char16_t* text) {
        QStringList ids;
        matcher.forEachElidedUnder(QString::fromUtf16(text), [&](const auto& entry) {
            ids << entry.track.id;
            return true;
        });
        return ids;
    };
    EXPECT_EQ(elidedIds(u"lete indien"), QStringList{QStringLiteral("indien")});
    // As with plain keys, each track is filed under its title, its artist then title, and its
    // title then artist, here without apostrophes.
    EXPECT_EQ(elidedIds(u"joe dassin lete"), QStringList{QStringLiteral("ete")});
    EXPECT_EQ(elidedIds(u"vanille fraise limperatrice"), QStringList{QStringLiteral("vanille")});
    // Tracks without an apostrophe are found by their one form, after those that elide.
    EXPECT_EQ(elidedIds(u"lamour"), (QStringList{QStringLiteral("lamour")}));
    // The form with a space for the apostrophe is a plain key, not an elided one.
    EXPECT_TRUE(elidedIds(u"l ete indien").isEmpty());
    // Plain keys are unchanged: an apostrophe still reads as a space there.
    EXPECT_EQ(matcher.entriesUnder(QStringLiteral("l ete indien")).size(), 1u);
    EXPECT_TRUE(matcher.entriesUnder(QStringLiteral("lete indien")).empty());

    const auto entryOf = [&](const char* id) {
        // Under artist-then-title keys the two tracks stay apart ("don t go", "do nt go"), while
        // both elide to "dont go"; each is therefore marked as a twin.
        for (const auto& entry : matcher.entriesUnder(QStringLiteral("yazoo ") +
                                                      (QLatin1String(id) == QLatin1String("dont")
                                                               ? QStringLiteral("don t go")
                                                               : QStringLiteral("do nt go")))) {
            if (entry.track.id == QLatin1String(id)) {
                return entry;
            }
        }
        ADD_FAILURE() << id;
        return CatalogMatcher::Entry{};
    };
    EXPECT_TRUE(entryOf("dont").elidedTwin);
    EXPECT_TRUE(entryOf("do-nt").elidedTwin);
    EXPECT_EQ(entryOf("dont").elidedTitle, QStringLiteral("dont go"));
    // The artist has no apostrophe, so the elided artist equals the plain one.
    for (const auto& entry : matcher.entriesUnder(QStringLiteral("l ete indien"))) {
        EXPECT_FALSE(entry.elidedTwin);
        EXPECT_TRUE(entry.beginsAnotherTitle);  // its "(Live)" version
        EXPECT_EQ(entry.elidedTitle, QStringLiteral("lete indien"));
        EXPECT_EQ(entry.elidedArtist, entry.artist);
    }
    // The flag comes from the other track's elided title, yet this entry does not elide at all
    // itself.
    for (const auto& entry : matcher.entriesUnder(QStringLiteral("lamour"))) {
        EXPECT_TRUE(entry.beginsAnotherTitle);  // "lamour fou" without its apostrophe
        EXPECT_FALSE(entry.elides());
    }
}

TEST(CatalogMatcher, MarksTitlesThatBeginOrEndAnotherOfTheSameArtist) {
    // Flags apply only within one artist: "Intro" by another artist is not marked, and two equal
    // titles neither begin nor end each other.
    const CatalogMatcher matcher({
            track("a", u"Intro", u"The xx"),
            track("b", u"Introduction", u"The xx"),
            track("c", u"Mix", u"The xx"),
            track("d", u"Remix", u"The xx"),
            track("e", u"Intro", u"Other"),
            track("f", u"Angel", u"The xx"),
            track("g", u"Angel", u"The xx"),
    });
    // Searches the five title keys for the track and returns "begins", "ends", both run together,
    // or an empty string.
    const auto flagOf = [&](const char* id) {
        for (const char* title : {"intro", "introduction", "mix", "remix", "angel"}) {
            for (const auto& entry : matcher.entriesUnder(QString::fromLatin1(title))) {
                if (entry.track.id == QLatin1String(id)) {
                    return std::string(entry.beginsAnotherTitle ? "begins" : "") +
                           (entry.endsAnotherTitle ? "ends" : "");
                }
            }
        }
        ADD_FAILURE() << id;
        return std::string();
    };
    EXPECT_EQ(flagOf("a"), "begins");
    EXPECT_EQ(flagOf("b"), "");
    EXPECT_EQ(flagOf("c"), "ends");  // "Remix"
    EXPECT_EQ(flagOf("d"), "");
    EXPECT_EQ(flagOf("e"), "");  // another artist
    EXPECT_EQ(flagOf("f"), "");  // equal titles are no longer one
    EXPECT_EQ(flagOf("g"), "");
}

TEST(MatchingTrack, KeepsTheCatalogRecordUnchanged) {
    // This overload takes the catalog vector directly; the result must equal the catalog record
    // field for field, not a normalised copy.
    const auto found = matchingTrack(
            lines({QStringLiteral("DESIR (EXTENDED MIX)"), QStringLiteral("JEAN D ARC")}),
            eventCatalog());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, eventCatalog().front());
}

TEST(MatchingTrack, ConfidenceFloorIsInclusive) {
    const std::vector<CatalogTrack> catalog = {eventCatalog()[2]};
    const auto shown = [](float title, float artist) {
        return std::vector<OCRLine>{line(QStringLiteral("Midnight City"), title),
                                    line(QStringLiteral("M83"), artist)};
    };
    // The floor is 0.5 and includes 0.5 itself; it applies to each line separately, so a
    // high-confidence artist cannot make up for a weak title, nor the reverse, down to the float
    // just below 0.5.
    EXPECT_TRUE(matchingTrack(shown(0.5f, 0.5f), catalog).has_value());
    EXPECT_FALSE(matchingTrack(shown(0.49f, 0.99f), catalog).has_value());
    EXPECT_FALSE(matchingTrack(shown(0.4f, 0.99f), catalog).has_value());
    EXPECT_FALSE(matchingTrack(shown(0.99f, std::nextafter(0.5f, 0.0f)), catalog).has_value());
}

TEST(MatchingTrack, LowConfidenceLinesAreNotNeighbours) {
    const CatalogMatcher matcher(eventCatalog());
    // At 0.3 the smudge falls under the floor and is skipped, so the two title halves become
    // neighbours. At 0.9 the smudge separates them, and as "?!" it normalises to nothing and is
    // dropped again.
    std::vector<OCRLine> shown = {line(QStringLiteral("Somewhere Only")),
                                  line(QStringLiteral("smudge"), 0.3f),
                                  line(QStringLiteral("We Know")), line(QStringLiteral("Keane"))};
    EXPECT_EQ(matchedId(shown, matcher), QStringLiteral("four"));
    shown[1].confidence = 0.9f;
    EXPECT_FALSE(matchedId(shown, matcher).has_value());
    shown[1].text = QStringLiteral("?!");  // normalises to nothing, so it is dropped too
    EXPECT_EQ(matchedId(shown, matcher), QStringLiteral("four"));
}

TEST(MatchingTrack, NonFiniteConfidencesAndBoxesNeverMatch) {
    const std::vector<CatalogTrack> catalog = {eventCatalog()[2]};
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const float inff = std::numeric_limits<float>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const OCRLine artist = line(QStringLiteral("M83"));
    // Each title line has a non-finite confidence or one non-finite box field. The last check
    // shows that the same title with clean values does match.
    const std::vector<OCRLine> titles = {
            line(QStringLiteral("Midnight City"), nanf),
            line(QStringLiteral("Midnight City"), inff),
            line(QStringLiteral("Midnight City"), -inff),
            line(QStringLiteral("Midnight City"), 0.99f, Rect{nan, 0, 0.5, 0.1}),
            line(QStringLiteral("Midnight City"), 0.99f, Rect{0, inf, 0.5, 0.1}),
            line(QStringLiteral("Midnight City"), 0.99f, Rect{0, 0, -inf, 0.1}),
            line(QStringLiteral("Midnight City"), 0.99f, Rect{0, 0, 0.5, nan}),
    };
    for (const OCRLine& title : titles) {
        EXPECT_FALSE(matchingTrack({title, artist}, catalog).has_value());
    }
    EXPECT_TRUE(matchingTrack({line(QStringLiteral("Midnight City")), artist}, catalog));
}

TEST(MatchingTrack, BadTextNeverCrashesNorDisturbs) {
    const CatalogMatcher matcher(eventCatalog());
    const QString huge = QString(10000, QLatin1Char('x'));
    // "Midnight City " is 14 characters, and 715 copies make 10010, cut to 10000: the title
    // appears many times over, but never as a whole line.
    const QString hugeWords = QStringLiteral("Midnight City ").repeated(715).left(10000);
    const QString controls = QStringLiteral("\x01\x02\x1b[0m\x7f");
    // The lone surrogates around the artist must not keep the line from reading as the artist.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("M83") + QChar(0xDFFF);
    EXPECT_EQ(matchedId({line(huge), line(QStringLiteral("Midnight City")), line(hugeWords),
                         line(QStringLiteral("M83")), line(controls)},
                        matcher),
              QStringLiteral("three"));
    EXPECT_EQ(matchedId({line(QStringLiteral("Midnight City")), line(lone)}, matcher),
              QStringLiteral("three"));
    // Without a clean title line, none of the bad lines yields a match.
    EXPECT_FALSE(matchedId({line(huge), line(hugeWords), line(controls), line(lone)}, matcher));
}

TEST(MatchingTrack, EmptyCatalogMatchesNothing) {
    EXPECT_FALSE(matchingTrack(lines({QStringLiteral("Midnight City"), QStringLiteral("M83")}),
                               std::vector<CatalogTrack>{})
                         .has_value());
    EXPECT_TRUE(CatalogMatcher().isEmpty());
}

TEST(MatchingTrack, LineOrderDoesNotMatterBeyondNeighbours) {
    const CatalogMatcher matcher(eventCatalog());
    std::vector<OCRLine> shown = lines({QStringLiteral("Désir (Extended Mix)"),
                                        QStringLiteral(u"Jean d’Arc"), QStringLiteral("Désir"),
                                        QStringLiteral(u"Marie Laforêt"), QStringLiteral("noise")});
    // next_permutation visits every order only when it starts from the sorted one. All 120 orders
    // of the five lines show both tracks, so none may yield a match.
    std::sort(shown.begin(), shown.end(),
              [](const OCRLine& a, const OCRLine& b) { return a.text < b.text; });
    do {
        EXPECT_FALSE(matchedId(shown, matcher).has_value());
    } while (std::next_permutation(
            shown.begin(), shown.end(),
            [](const OCRLine& a, const OCRLine& b) { return a.text < b.text; }));
}

TEST(CatalogMatcher, FilesEachTrackUnderItsThreeKeysInCatalogOrder) {
    const CatalogMatcher matcher(eventCatalog());
    // Each track is filed under its title, title then artist, and artist then title, in catalog
    // order. The artist alone is not a key, and keyCount counts distinct keys: the duplicate
    // record adds entries but no keys, giving 5 × 3.
    const auto ids = [&](const char* key) {
        std::vector<QString> found;
        for (const auto& entry : matcher.entriesUnder(QString::fromLatin1(key))) {
            found.push_back(entry.track.id);
        }
        return found;
    };
    EXPECT_EQ(ids("desir extended mix"), std::vector<QString>{QStringLiteral("one")});
    EXPECT_EQ(ids("desir extended mix jean d arc"), std::vector<QString>{QStringLiteral("one")});
    EXPECT_EQ(ids("jean d arc desir extended mix"), std::vector<QString>{QStringLiteral("one")});
    EXPECT_EQ(ids("desir"), std::vector<QString>{QStringLiteral("two")});
    EXPECT_EQ(ids("same song"),
              (std::vector<QString>{QStringLiteral("dup"), QStringLiteral("dup")}));
    EXPECT_TRUE(ids("jean d arc").empty());  // an artist alone is no key
    EXPECT_EQ(matcher.keyCount(), 5 * 3);

    const auto entries = matcher.entriesUnder(QStringLiteral("desir extended mix"));
    ASSERT_EQ(entries.size(), 1u);
    const CatalogMatcher::Entry& entry = entries.front();
    // An entry holds the normalised title and artist beside the unchanged record.
    EXPECT_EQ(entry.title, QStringLiteral("desir extended mix"));
    EXPECT_EQ(entry.artist, QStringLiteral("jean d arc"));
    EXPECT_EQ(entry.track, eventCatalog().front());
}

TEST(CatalogMatcher, SkipsTracksWithoutVisibleTitleOrArtist) {
    // A title or artist that normalises to nothing, such as punctuation only or empty, keeps the
    // track out of the index.
    const CatalogMatcher matcher(
            {track("a", u"!!!", u"Artist"), track("b", u"Title", u"\u2014"), track("c", u"", u"")});
    EXPECT_TRUE(matcher.isEmpty());
}

TEST(CatalogMatcher, TitleEqualToArtistIsFiledOncePerKey) {
    // When the title equals the artist, both combined keys are "nirvana nirvana", so two keys hold
    // one entry each.
    const CatalogMatcher matcher({track("n", u"Nirvana", u"NIRVANA")});
    EXPECT_EQ(matcher.keyCount(), 2);
    EXPECT_EQ(matcher.entriesUnder(QStringLiteral("nirvana")).size(), 1u);
    EXPECT_EQ(matcher.entriesUnder(QStringLiteral("nirvana nirvana")).size(), 1u);
    // The name once could be the artist's alone: it takes the name twice.
    EXPECT_EQ(matchedId(lines({QStringLiteral("Nirvana")}), matcher), std::nullopt);
    EXPECT_EQ(matchedId(lines({QStringLiteral("Nirvana"), QStringLiteral("NIRVANA")}), matcher),
              QStringLiteral("n"));
}

// Tracks named after their artist beside that artist's other tracks.
std::vector<CatalogTrack> selfTitledCatalog() {
    // Two tracks bear their artist's name as title. The last track's typographic apostrophe is
    // dropped in one of the cases.
    return {
            track("paranoid", u"Paranoid", u"Black Sabbath"),
            track("sabbath", u"Black Sabbath", u"Black Sabbath"),
            track("company", u"Bad Company", u"Bad Company"),
            track("feel", u"Feel Like Makin’ Love", u"Bad Company"),
    };
}

TEST(MatchingTrack, ASelfTitledTrackTakesItsNameTwice) {
    const CatalogMatcher matcher(selfTitledCatalog());
    const auto t = [](const char16_t* text) { return QString::fromUtf16(text); };
    // The name once is the artist alone, with or without a counter, and names nothing, even when
    // the title beside it is a misread. The name twice names the self-titled track, whether on two
    // lines, two lines apart or one line with a dash.
    const MatchCase cases[] = {
            {"title over the artist", lines({t(u"Paranoid"), t(u"Black Sabbath")}), "paranoid"},
            {"misread title over the artist", lines({t(u"Parano1d"), t(u"Black Sabbath")}),
             nullptr},
            {"the artist alone", lines({t(u"BLACK SABBATH")}), nullptr},
            {"the artist and a counter", lines({t(u"Black Sabbath"), t(u"-3:21.4")}), nullptr},
            {"the name on two lines", lines({t(u"Black Sabbath"), t(u"Black Sabbath")}), "sabbath"},
            {"the name on two lines apart",
             lines({t(u"Black Sabbath"), t(u"128.00 BPM"), t(u"Black Sabbath")}), "sabbath"},
            {"the name twice on one line", lines({t(u"Black Sabbath – Black Sabbath")}), "sabbath"},
            {"lost apostrophe, other track", lines({t(u"Feel Like Makin Love"), t(u"Bad Company")}),
             "feel"},
            {"the other artist's name twice", lines({t(u"Bad Company"), t(u"Bad Company")}),
             "company"},
    };
    for (const MatchCase& c : cases) {
        // The cases share one test, so the trace tells which case failed.
        SCOPED_TRACE(c.name);
        expectMatch(c, matcher);
    }
}

// A line of a deck 0.2 high (a fifth of the region), `row` rows from the top, starting at
// `left` and 0.5 wide.
OCRLine deckLine(const char16_t* text, int row, double left = 0.05) {
    // Coordinates grow upward: row 0 starts at y = 0.8 and row 2 at y = 0.4. At 0.18 high, each
    // box leaves a 0.02 gap to the next row.
    return line(QString::fromUtf16(text), 0.99f, Rect{left, 1 - 0.2 * (row + 1), 0.5, 0.18});
}

TEST(MatchingTrack, ADecksOwnNumbersNeverStandForATitle) {
    // The titles look like deck readouts: a clock, a duration, a time of day, a year and a musical
    // key.
    const CatalogMatcher matcher({
            track("teen", u"Smells Like Teen Spirit", u"Nirvana"),
            track("clock", u"0:00", u"Nirvana"),
            track("five", u"5:01", u"Nirvana"),
            track("who", u"5:15", u"The Who"),
            track("midnight", u"24:00", u"Tanz"),
            track("prince", u"1999", u"Prince"),
            track("key", u"Am", u"Keys"),
    });
    // A rate, duration or counter beside or under the artist is never taken as a title, and the
    // key "Am" over an artist is none either. A numeric or clock title counts only above its
    // artist or on the artist's line, not under it. A readable title still matches when its
    // readouts sit below it.
    const MatchCase cases[] = {
            // The title cut by the skin, a rate under the tempo beside the artist.
            {"rate beside the artist",
             {deckLine(u"Smells Like Teen Spirit (Butch", 0), deckLine(u"Nirvana", 1),
              deckLine(u"0.00", 1, 0.7)},
             nullptr},
            {"rate under the artist", {deckLine(u"Nirvana", 1), deckLine(u"0.00", 2)}, nullptr},
            {"duration under the artist",
             {deckLine(u"Smells Like Teen Spirit (Butch", 0), deckLine(u"Nirvana", 1),
              deckLine(u"5:01", 2)},
             nullptr},
            {"elapsed counter beside the artist",
             {deckLine(u"Nirvana", 1), deckLine(u"0:00", 1, 0.7)},
             nullptr},
            {"readable title with its duration and counters",
             {deckLine(u"Smells Like Teen Spirit", 0), deckLine(u"Nirvana", 1),
              deckLine(u"5:01", 2), deckLine(u"0:00.0", 3), deckLine(u"-5:01.0", 3, 0.6)},
             "teen"},
            {"a key is no title", {deckLine(u"Am", 0), deckLine(u"Keys", 1)}, nullptr},
            {"clock title over its artist", {deckLine(u"5:15", 0), deckLine(u"The Who", 1)}, "who"},
            {"clock title over its artist, counters below",
             {deckLine(u"24:00", 0), deckLine(u"Tanz", 1), deckLine(u"1:12.3", 2),
              deckLine(u"-3:20.1", 2, 0.6)},
             "midnight"},
            {"number title over its artist",
             {deckLine(u"1999", 0), deckLine(u"Prince", 1)},
             "prince"},
            {"number title on the artist's line", {deckLine(u"Prince - 1999", 0)}, "prince"},
            {"number under the artist is no title",
             {deckLine(u"Prince", 0), deckLine(u"1999", 1)},
             nullptr},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectMatch(c, matcher);
    }
}

TEST(CatalogMatcher, LargeCatalogMatchesByWholeText) {
    // keyCount is 3 × 11822, so no two generated tracks share a key. "Title 1182" is not read as a
    // prefix of "Title 11822", a wrong artist number fails, and two whole tracks shown at once
    // name nothing.
    const CatalogMatcher matcher(generatedCatalog(11822));
    EXPECT_EQ(matcher.keyCount(), 3 * 11822);
    EXPECT_EQ(matchedId(lines({QStringLiteral("Title 11822"), QStringLiteral("Artist 11822")}),
                        matcher),
              QStringLiteral("11822"));
    EXPECT_EQ(matchedId(lines({QStringLiteral("ARTIST 7 - TITLE 7")}), matcher),
              QStringLiteral("7"));
    EXPECT_FALSE(matchedId(lines({QStringLiteral("Title 1182"), QStringLiteral("Artist 11822")}),
                           matcher));
    EXPECT_FALSE(matchedId(lines({QStringLiteral("Title 11822"), QStringLiteral("Artist 11823")}),
                           matcher));
    EXPECT_FALSE(matchedId(lines({QStringLiteral("Title 5"), QStringLiteral("Artist 5"),
                                  QStringLiteral("Title 6"), QStringLiteral("Artist 6")}),
                           matcher));
}

TEST(LinesShowing, TheLinesThatGiveTheMatchedTrack) {
    const CatalogTrack desir = eventCatalog().front();  // Désir (Extended Mix) · Jean d’Arc
    // Each case lists the indexes of the lines that make up the track, in line order. A split
    // title gives both halves, and a suffixed title still counts. A shorter title, a line under
    // the confidence floor and an artist run together into one word give no index.
    const struct {
        const char* name;
        std::vector<OCRLine> shown;
        std::vector<size_t> expected;
    } cases[] = {
            {"title and artist apart",
             lines({QStringLiteral("DÉSIR (EXTENDED MIX)"), QStringLiteral("01:02.3"),
                    QStringLiteral("Jean d'Arc"), QStringLiteral("128.00 BPM")}),
             {0, 2}},
            {"one combined line",
             lines({QStringLiteral("Jean d’Arc - Désir (Extended Mix)"),
                    QStringLiteral("-03:04.5")}),
             {0}},
            {"title split over two neighbours",
             lines({QStringLiteral("Désir (Extended"), QStringLiteral("Mix) Jean d’Arc"),
                    QStringLiteral("MASTER")}),
             {0, 1}},
            {"title with a presentation suffix",
             lines({QStringLiteral("Désir (Extended Mix) Official Audio"),
                    QStringLiteral("Jean d’Arc")}),
             {0, 1}},
            {"a shorter title is not this track's",
             lines({QStringLiteral("Désir"), QStringLiteral("Jean d’Arc Tribute")}),
             {}},
            {"low confidence takes no part",
             {line(QStringLiteral("Désir (Extended Mix)"), 0.1f),
              line(QStringLiteral("Jean d’Arc"))},
             {1}},
            {"artist without its apostrophe",
             lines({QStringLiteral("128.00 BPM"), QStringLiteral("DÉSIR (EXTENDED MIX)"),
                    QStringLiteral("Jean dArc")}),
             {1, 2}},
            {"one line without the apostrophe",
             lines({QStringLiteral("Jean dArc - Désir (Extended Mix)")}),
             {0}},
            {"words run together are no artist",
             lines({QStringLiteral("Désir (Extended Mix)"), QStringLiteral("JeandArc")}),
             {0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesShowing(c.shown, desir), c.expected) << c.name;
    }
    // A track with no visible title or artist is shown by no line.
    EXPECT_TRUE(linesShowing(lines({QStringLiteral("x")}), track("e", u"", u"")).empty());
}

}  // namespace
}  // namespace zix
