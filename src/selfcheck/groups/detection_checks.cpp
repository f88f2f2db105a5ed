/*
 * Runs self-checks on the recognition core using fixed fixtures: two accented catalog tracks, OCR
 * lines with chosen confidences and boxes, and deck observations fed to a DetectionEngine frame by
 * frame. The catalog and clock checks are plain functions. Each playback check either builds a
 * fresh engine or shares one through SingleDeckStory or TwoDeckStory, whose engine state carries
 * from one check to the next. detectionChecks returns them as named entries in a fixed order, and
 * runDetectionTests hands that list and its PASS line to runChecks.
 */
#include "selfcheck/groups/detection_checks.h"

#include "core/catalog_matcher.h"
#include "core/clock_reading.h"
#include "core/detection.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace zix {

namespace {

// Track "one": an accented title with a mix name, an artist with a typographic apostrophe.
// Track "two": the same accented word alone, by someone else.
CatalogTrack trackOne() {
    // "one" and "two" share the word Été once case and accents are set aside, so a reading of that
    // word alone names the title of "two" while the artist names "one"; the truncation check
    // relies on this overlap.
    return {QStringLiteral("one"), QStringLiteral("Été (Extended Mix)"),
            QStringLiteral("L’Impératrice")};
}

CatalogTrack trackTwo() {
    return {QStringLiteral("two"), QStringLiteral("Été"), QStringLiteral("Angèle")};
}

std::vector<CatalogTrack> bothTracks() {
    return {trackOne(), trackTwo()};
}

// The defaults give a confident reading in a mid-height box; checks override the confidence to
// probe the 0.5 floor and the box to place a line above or below the others.
OCRLine line(const QString& text, float confidence = 0.99f, Rect box = {0.05, 0.5, 0.6, 0.1}) {
    return OCRLine{text, confidence, box};
}

// A title above an artist, as a deck shows them.
std::vector<OCRLine> titleAndArtist(const QString& title, const QString& artist,
                                    float titleConfidence = 0.99f, float artistConfidence = 0.99f) {
    // The title's box sits at 0.7 and the artist's at 0.5 in the second coordinate, so the title
    // is the upper line; both start at 0.05.
    return {line(title, titleConfidence, {0.05, 0.7, 0.6, 0.1}),
            line(artist, artistConfidence, {0.05, 0.5, 0.4, 0.1})};
}

// clocks holds every counter value read on the deck in one frame, and master is the flag the
// MASTER-following checks set.
DeckObservation showing(const CatalogTrack& track, std::vector<double> clocks,
                        bool master = false) {
    return DeckObservation{track, std::move(clocks), master};
}

// ---- Catalog matching

bool exactNormalisedTitleAndArtist() {
    // Upper case, stripped accents and a plain space in place of the typographic apostrophe must
    // still land on "one", so the expected match goes by normalised text rather than the raw
    // strings.
    const auto found = matchingTrack(
            titleAndArtist(QStringLiteral("ETE (EXTENDED MIX)"), QStringLiteral("L Impératrice")),
            bothTracks());
    return found == trackOne();
}

bool truncatedTitleRejected() {
    // Once normalised, "ÉTÉ" equals the title of "two", yet the artist is that of "one"; neither
    // pair matches fully, and a title whose mix name was cut off must not be taken as "one".
    return !matchingTrack(titleAndArtist(QStringLiteral("ÉTÉ"), QStringLiteral("L’Impératrice")),
                          bothTracks());
}

bool uncertainReadingRejected() {
    // Only the title drops to 0.4; that one weak line must refuse the match even with a one-track
    // catalog and an exact artist.
    return !matchingTrack(titleAndArtist(trackOne().title, trackOne().artist, 0.4f, 0.99f),
                          std::vector<CatalogTrack>{trackOne()});
}

bool ambiguousRegionRejected() {
    // Both tracks' title and artist lines sit in one region, the second pair lower at 0.3 and 0.1,
    // so two full matches compete and the expected outcome is no match.
    std::vector<OCRLine> lines = titleAndArtist(trackOne().title, trackOne().artist);
    lines.push_back(line(trackTwo().title, 0.99f, {0.05, 0.3, 0.6, 0.1}));
    lines.push_back(line(trackTwo().artist, 0.99f, {0.05, 0.1, 0.4, 0.1}));
    return !matchingTrack(lines, bothTracks());
}

bool metadataAtConfidenceFloor() {
    // Together with the next check, this pins the floor: 0.5 on both lines still matches, but 0.49
    // on the title alone does not.
    return matchingTrack(titleAndArtist(trackOne().title, trackOne().artist, 0.5f, 0.5f),
                         bothTracks()) == trackOne();
}

bool metadataBelowFloorRejected() {
    return !matchingTrack(titleAndArtist(trackOne().title, trackOne().artist, 0.49f, 0.99f),
                          bothTracks());
}

bool fullCollectionIndexed() {
    // The catalog is generated with ids "1" to "11822" and titles and artists "Title n" and
    // "Artist n". The last entry is looked up through a CatalogMatcher built once, using the
    // matcher overload of matchingTrack rather than the vector one.
    constexpr int collectionSize = 11822;
    std::vector<CatalogTrack> collection;
    collection.reserve(collectionSize);
    for (int i = 1; i <= collectionSize; ++i) {
        const QString number = QString::number(i);
        collection.push_back(
                {number, QStringLiteral("Title ") + number, QStringLiteral("Artist ") + number});
    }
    const CatalogMatcher matcher(collection);
    const auto found = matchingTrack(
            titleAndArtist(QStringLiteral("Title 11822"), QStringLiteral("Artist 11822")), matcher);
    // found is optional, so it is tested before its id is read.
    return found && found->id == QLatin1String("11822");
}

// ---- Clock reading

bool clockBelowFloorRejected() {
    // A counter read at 0.49 yields no values, and an empty line list yields an empty result
    // rather than a failure.
    return clockValues({line(QStringLiteral("00:30.125"), 0.49f)}).empty() &&
           clockValues({}).empty();
}

bool remainingClock() {
    // A leading minus marks remaining time: -02:01.5 is -(2 × 60 + 1.5) = -121.5 seconds.
    return clockValues({line(QStringLiteral("-02:01.5"))}) == std::vector<double>{-121.5};
}

bool clockOrderIndependentOfEnumeration() {
    // The three counter lines have distinct boxes. The expected order 20, 30, 10 must come out
    // whatever order the lines are handed over in.
    std::array<OCRLine, 3> lines = {line(QStringLiteral("00:10"), 0.99f, {0.1, 0.0, 0.04, 0.01}),
                                    line(QStringLiteral("00:20"), 0.99f, {0.2, 0.02, 0.04, 0.01}),
                                    line(QStringLiteral("00:30"), 0.99f, {0.3, 0.04, 0.04, 0.01})};
    // Starting from the sorted 0, 1, 2, next_permutation walks all six orderings and returns false
    // after the last, so each enumeration order is tried once.
    std::array<int, 3> order = {0, 1, 2};
    do {
        const std::vector<OCRLine> given = {lines[order[0]], lines[order[1]], lines[order[2]]};
        if (clockValues(given) != std::vector<double>{20, 30, 10}) {
            return false;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    // Values within one line keep their left-to-right order.
    return clockValues({line(QStringLiteral("00:30 / 00:31"))}) == std::vector<double>{30, 31} &&
           clockValues({line(QStringLiteral("00:31 / 00:30"))}) == std::vector<double>{31, 30};
}

bool elapsedAndRemainingMilliseconds() {
    // Both counters on one line keep their milliseconds and their written order: 01:02.345 is
    // 62.345, and -03:04.567 is -(180 + 4.567) = -184.567.
    return clockValues({line(QStringLiteral("01:02.345 / -03:04.567"))}) ==
           std::vector<double>{62.345, -184.567};
}

bool localisedClockFraction() {
    // A comma as the decimal separator reads the same as a dot: 30.125 seconds.
    return clockValues({line(QStringLiteral("00:30,125"))}) == std::vector<double>{30.125};
}

bool timestampsInMetadataIgnored() {
    // A time inside ordinary words, as a title might carry, must not become a counter value.
    return clockValues({line(QStringLiteral("A track from 12:34"))}).empty();
}

bool floorMetadataTimestampExcluded() {
    // The same rule holds at the 0.5 floor: a line of words with a time still yields nothing.
    return clockValues({line(QStringLiteral("Morceau 12:34"), 0.5f)}).empty();
}

// ---- Playback detection

bool hasStatus(const DetectionResult& result, const char* status) {
    // Status is compared as text; these checks use "playing", "paused", "ambiguous" and "reading".
    return result.status == QLatin1String(status);
}

bool isPlaying(const DetectionResult& result, const QString& trackId) {
    return hasStatus(result, "playing") && result.trackId == trackId;
}

// One engine walked through a deck being loaded, left still, nudged, played and paused;
// each step is a check of its own and relies on the steps before it.
struct SingleDeckStory {
    // This is the single engine every SingleDeckStory check advances; what it remembers from
    // earlier calls decides each next result.
    DetectionEngine engine;

    // Each call shows track "one", flagged MASTER, with one counter value at time now, followed on
    // deck 1 with the source "Rekordbox".
    DetectionResult at(double now, double clock) {
        return engine.update({showing(trackOne(), {clock}, true)}, FollowMode::deck1, now,
                             QStringLiteral("Rekordbox"));
    }
};

// Two decks followed by MASTER, then by the DJ's choice, then a track change and a lost title.
struct TwoDeckStory {
    DetectionEngine engine;

    // The mode is given per call, so one engine keeps its memory while the followed deck switches
    // from MASTER to deck 1; no source name is passed.
    DetectionResult at(double now, FollowMode mode, std::vector<DeckObservation> observations) {
        return engine.update(observations, mode, now);
    }
};

// Each call uses a fresh engine. Frame i is fed at time i seconds on deck 1 with track "one", not
// flagged MASTER. Only the last result is returned, so the statuses in between go unchecked.
DetectionResult afterFrames(const std::vector<std::vector<double>>& frames) {
    DetectionEngine engine;
    DetectionResult result;
    for (size_t i = 0; i < frames.size(); ++i) {
        result = engine.update({showing(trackOne(), frames[i])}, FollowMode::deck1,
                               static_cast<double>(i));
    }
    return result;
}

// For 1 to 4 decks, every deck shows the same track with a clock moving 0, 1, 2 over three
// seconds. The result must name the deck whose number equals the count, and the note must begin
// with the source name.
bool explicitDeckChoiceForEveryDeckCount() {
    for (int decks = 1; decks <= 4; ++decks) {
        DetectionEngine engine;
        DetectionResult result;
        // followModeFromRaw must yield a mode for each value from 1 to 4, because the optional is
        // dereferenced without a test.
        const FollowMode mode = *followModeFromRaw(decks);
        for (int frame = 0; frame < 3; ++frame) {
            const std::vector<DeckObservation> observations(
                    static_cast<size_t>(decks), showing(trackOne(), {static_cast<double>(frame)}));
            result = engine.update(observations, mode, frame, QStringLiteral("Mixxx"));
        }
        if (!isPlaying(result, QStringLiteral("one")) || result.deck != decks ||
            !result.note.startsWith(QLatin1String("Mixxx"))) {
            return false;
        }
    }
    return true;
}

// What a deck reads from its title, artist and counter lines, all at the confidence floor.
DeckObservation readAtFloor(const QString& counterLine) {
    // The title, artist and counter lines are all at 0.5 confidence, with the counter box lowest
    // at 0.1. Clocks are read from all three lines, not only the counter.
    std::vector<OCRLine> lines = titleAndArtist(trackOne().title, trackOne().artist, 0.5f, 0.5f);
    lines.push_back(line(counterLine, 0.5f, {0.05, 0.1, 0.5, 0.1}));
    return DeckObservation{matchingTrack(lines, std::vector<CatalogTrack>{trackOne()}),
                           clockValues(lines), false};
}

QString counterText(double seconds) {
    // The format is mm:ss.mmm. For example, 150 seconds gives floor(2.5) = 2 minutes and 30.000
    // left, so "02:30.000"; 89.6 gives "01:29.600".
    const int minutes = static_cast<int>(std::floor(seconds / 60));
    return QString::asprintf("%02d:%06.3f", minutes, seconds - minutes * 60);
}

bool floorClocksRejectFalseMotion() {
    // Each row is one case fed at times 0, 1 and 2: a still clock, a 150-second seek then held,
    // one step of 1 then still, and a step forward followed by a step back.
    const std::array<std::array<double, 3>, 4> sequences = {
            {{0, 0, 0}, {0, 150, 150}, {0, 1, 1}, {30, 31, 30}}};
    for (const auto& sequence : sequences) {
        DetectionEngine engine;
        DetectionResult result;
        for (size_t i = 0; i < sequence.size(); ++i) {
            result = engine.update({readAtFloor(counterText(sequence[i]))}, FollowMode::deck1,
                                   static_cast<double>(i));
        }
        // Only the final status of each row is checked, and each row gets a fresh engine.
        if (!hasStatus(result, "paused")) {
            return false;
        }
    }
    return true;
}

bool floorClockPermutationRejected() {
    // The two counters swap places between frames, so each value seems to move by one second while
    // nothing played.
    const std::array<QString, 3> frames = {QStringLiteral("00:30 / 00:31"),
                                           QStringLiteral("00:31 / 00:30"),
                                           QStringLiteral("00:30 / 00:31")};
    DetectionEngine engine;
    for (size_t i = 0; i < frames.size(); ++i) {
        const DetectionResult result =
                engine.update({readAtFloor(frames[i])}, FollowMode::deck1, static_cast<double>(i));
        // Unlike the row checks above, every frame here must report paused, not only the last.
        if (!hasStatus(result, "paused")) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<NamedCheck> detectionChecks() {
    // The stories are shared by consecutive checks, which run in this order only.
    auto single = std::make_shared<SingleDeckStory>();
    // The lambdas copy these shared pointers, so both engines outlive this function and every
    // check in a story reaches the same engine.
    auto twoDecks = std::make_shared<TwoDeckStory>();
    const CatalogTrack one = trackOne();
    const CatalogTrack two = trackTwo();

    // The single-deck steps run at times 0, 1, 2, 3 and 7 with clocks 0, 0, 1, 2 and 2. The status
    // stays paused until two one-second advances, then turns paused again after four still
    // seconds. The two-deck steps follow at times 0 to 5.
    return {
            {QStringLiteral("exact normalized title and artist"), exactNormalisedTitleAndArtist},
            {QStringLiteral("truncated/remixed title rejected"), truncatedTitleRejected},
            {QStringLiteral("uncertain OCR rejected"), uncertainReadingRejected},
            {QStringLiteral("ambiguous region rejected"), ambiguousRegionRejected},
            {QStringLiteral("exact unique metadata at Vision confidence floor"),
             metadataAtConfidenceFloor},
            {QStringLiteral("metadata below confidence floor rejected"),
             metadataBelowFloorRejected},
            {QStringLiteral("full collection indexed recognition"), fullCollectionIndexed},
            {QStringLiteral("clock below confidence floor rejected"), clockBelowFloorRejected},
            {QStringLiteral("remaining clock"), remainingClock},
            {QStringLiteral("clock order is independent of OCR enumeration"),
             clockOrderIndependentOfEnumeration},
            {QStringLiteral("elapsed and remaining milliseconds"), elapsedAndRemainingMilliseconds},
            {QStringLiteral("localized clock fraction"), localisedClockFraction},
            {QStringLiteral("loaded title alone is not playing"),
             [single] { return hasStatus(single->at(0, 0), "paused"); }},
            {QStringLiteral("still clock is not playing"),
             [single] { return hasStatus(single->at(1, 0), "paused"); }},
            {QStringLiteral("one clock change is insufficient"),
             [single] { return hasStatus(single->at(2, 1), "paused"); }},
            {QStringLiteral("two consistent clock movements confirm reading"),
             [single] { return isPlaying(single->at(3, 2), QStringLiteral("one")); }},
            {QStringLiteral("pause invalidates old motion"),
             [single] { return hasStatus(single->at(7, 2), "paused"); }},
            {QStringLiteral("two MASTER readings are ambiguous"),
             [twoDecks, one, two] {
                 // The first frame's result is dropped; it only seeds the two decks' clocks at 10
                 // and 20.
                 twoDecks->at(0, FollowMode::master,
                              {showing(one, {10}, true), showing(two, {20}, true)});
                 const DetectionResult result =
                         twoDecks->at(1, FollowMode::master,
                                      {showing(one, {11}, true), showing(two, {21}, true)});
                 // Both decks are MASTER and both moved one second, so neither may be chosen: the
                 // result has no deck and no track id.
                 return hasStatus(result, "ambiguous") && !result.deck && !result.trackId;
             }},
            {QStringLiteral("selected synchronization MASTER only"),
             [twoDecks, one, two] {
                 // Only deck 2 is MASTER now, and its clock went 20, 21, 22 over three frames, so
                 // the expected result is "two" on deck 2.
                 const DetectionResult result =
                         twoDecks->at(2, FollowMode::master,
                                      {showing(one, {12}, false), showing(two, {22}, true)});
                 return isPlaying(result, QStringLiteral("two")) && result.deck == 2;
             }},
            {QStringLiteral("explicit deck choice"),
             [twoDecks, one, two] {
                 // Deck 1 is chosen despite the MASTER flag on deck 2; deck 1's clock has advanced
                 // from 10 to 13 in one-second steps.
                 const DetectionResult result =
                         twoDecks->at(3, FollowMode::deck1,
                                      {showing(one, {13}, false), showing(two, {23}, true)});
                 return isPlaying(result, QStringLiteral("one")) && result.deck == 1;
             }},
            {QStringLiteral("track change invalidates previous clock"),
             [twoDecks, two] {
                 // Deck 1 now shows "two" at 14; the motion seen under "one" must not carry over,
                 // so the status is paused.
                 return hasStatus(twoDecks->at(4, FollowMode::deck1, {showing(two, {14})}),
                                  "paused");
             }},
            {QStringLiteral("lost metadata is not playing"),
             [twoDecks] {
                 // With no track read on deck 1, the status is "reading" rather than "paused", and
                 // it still names deck 1.
                 const DetectionResult result = twoDecks->at(
                         5, FollowMode::deck1, {DeckObservation{std::nullopt, {15}, false}});
                 return hasStatus(result, "reading") && result.deck == 1;
             }},
            {QStringLiteral("a seek is not proof of continuous playback"),
             [] {
                 // A single jump of 150 seconds in one second is the only motion seen.
                 return hasStatus(afterFrames({{0}, {150}}), "paused");
             }},
            {QStringLiteral("small isolated seek is not playback"),
             [] {
                 return hasStatus(afterFrames({{0}, {1}, {1}}), "paused");
             }},
            {QStringLiteral("permuted clock OCR does not confirm playback"),
             [] {
                 // The counters swap places each frame, as in the floor permutation check, but
                 // here they are read at full confidence.
                 return hasStatus(afterFrames({{30, 31}, {31, 30}, {30, 31}}), "paused");
             }},
            {QStringLiteral("timestamps inside metadata are ignored"), timestampsInMetadataIgnored},
            {QStringLiteral("explicit single/third/fourth deck"),
             explicitDeckChoiceForEveryDeckCount},
            {QStringLiteral("confidence-floor clocks reject still / seek / isolated motion / "
                            "reversal"),
             floorClocksRejectFalseMotion},
            {QStringLiteral("confidence-floor metadata timestamp excluded"),
             floorMetadataTimestampExcluded},
            {QStringLiteral("confidence-floor clock permutation rejected"),
             floorClockPermutationRejected},
    };
}

bool runDetectionTests(const CheckReporter& reporter) {
    // The list is built anew on each call, so each run starts with fresh story engines.
    return runChecks(
            detectionChecks(),
            QStringLiteral(
                    "PASS: native detection checks, without capture, network, or DJ playback."),
            reporter);
}

}  // namespace zix
