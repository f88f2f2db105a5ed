#include "core/playing_deck_choice.h"

#include "core/unreadable_counters.h"
#include "core_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zix {
namespace {

using testing_fixtures::track;

// One frame as one letter per deck: 'P' plays, 'S' shows a track standing still as the
// engine has seen for long enough to say so, 'U' shows a track the engine has not seen long
// enough yet (after a misread frame), '-' shows nothing; 'R' shows no readable track but its
// counters run, 'C' shows its track, not confirmed playing, while its counters run.
std::vector<DeckPlayState> frame(const std::string& letters) {
    std::vector<DeckPlayState> decks;
    for (char letter : letters) {
        decks.push_back({letter != '-' && letter != 'R', letter == 'P',
                         letter == 'P' || letter == 'S' || letter == 'C',
                         letter == 'P' || letter == 'R' || letter == 'C'});
    }
    return decks;
}

struct Sequence {
    const char* label;
    std::vector<std::string> frames;  // one frame per second
    std::vector<int> followed;        // the deck reported after each frame
};

TEST(PlayingDeckChoice, FollowsTheDeckOnAirThroughSequencesOfPlayingStates) {
    const std::vector<Sequence> sequences = {
            {"single deck: loaded, played, paused, emptied",
             {"S", "P", "P", "S", "-"},
             {1, 1, 1, 1, 1}},
            {"hand-over after stop, seen in two frames",
             {"PS", "PP", "SP", "SP", "SP"},
             {1, 1, 1, 2, 2}},
            // Without its track for the engine's motion hold (2.5 s at one frame a second).
            {"hand-over when the track is taken off",
             {"PS", "PP", "-P", "-P", "-P", "-P"},
             {1, 1, 1, 1, 1, 2}},
            {"a misread on air while the cued deck plays",
             {"PS", "PP", "-P", "UP", "UP", "PP", "PP"},
             {1, 1, 1, 1, 1, 1, 1}},
            {"both misread", {"PS", "PP", "--", "UU", "PU", "PP"}, {1, 1, 1, 1, 1, 1}},
            {"a real stop after a misread",
             {"PS", "PP", "-P", "SP", "SP", "SP"},
             {1, 1, 1, 1, 2, 2}},
            {"misreads that never settle end with the quiet hold",
             {"PS", "PP", "-P", "UP", "-P", "UP", "-P", "UP", "-P", "UP"},
             {1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
            {"an on-air deck whose title cannot be read keeps the lead from the cued one",
             {"RS", "RP", "RP", "RP"},
             {1, 1, 1, 1}},
            {"a readable deck on air, unconfirmed a moment while its counters run",
             {"PS", "PP", "CP", "CP", "PP"},
             {1, 1, 1, 1, 1}},
            {"an unreadable deck stops: the cued deck takes over",
             {"RS", "RP", "-P", "-P", "-P", "-P"},
             {1, 1, 1, 1, 1, 2}},
            {"a new track on air, not yet confirmed",
             {"PS", "PP", "UP", "UP", "PP"},
             {1, 1, 1, 1, 1}},
            {"hand-over to a deck that starts after the stop",
             {"PS", "SS", "SP", "SP"},
             {1, 1, 2, 2}},
            {"overlap keeps the on-air deck", {"PS", "PP", "PP", "PP", "PS"}, {1, 1, 1, 1, 1}},
            {"on air on deck 2, deck 1 cued over it",
             {"SP", "PP", "PP", "PS", "PS"},
             {2, 2, 2, 2, 1}},
            {"several playing: the longest unbroken play takes over",
             {"SSP", "SPP", "PPP", "PPS", "PPS"},
             {3, 3, 3, 3, 2}},
            // Without the break deck 3 (playing from the first frame) would take over.
            {"a break restarts the play",
             {"SPP", "SPS", "PPS", "PPP", "PSP", "PSP"},
             {2, 2, 2, 2, 2, 1}},
            {"two start together: the lower deck", {"SSS", "PPS", "PPS"}, {1, 1, 1}},
            {"two start together after the on-air deck",
             {"SSP", "PPP", "PPS", "PPS"},
             {3, 3, 3, 1}},
            {"cue then stop leaves the on-air deck", {"PS", "PP", "PS", "PS"}, {1, 1, 1, 1}},
            {"all stop: the last followed deck", {"SP", "SS", "SS", "--"}, {2, 2, 2, 2}},
            {"nothing played yet: the first deck showing a track", {"-S", "--", "-S"}, {2, 1, 2}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.label);
        ASSERT_EQ(sequence.frames.size(), sequence.followed.size());
        PlayingDeckChoice choice;
        std::vector<int> followed;
        for (size_t i = 0; i < sequence.frames.size(); ++i) {
            PlayingDeckPick pick =
                    choosePlayingDeck(choice, frame(sequence.frames[i]), static_cast<double>(i));
            followed.push_back(pick.deck);
            choice = std::move(pick.next);
        }
        EXPECT_EQ(followed, sequence.followed);
    }
}

TEST(PlayingDeckChoice, ForgetsAFollowedDeckBeyondTheDeckCount) {
    PlayingDeckChoice choice;
    choice.followed = 3;
    choice.playingSince = {{3, 0.0}};
    const PlayingDeckPick pick = choosePlayingDeck(choice, frame("SS"), 1);
    EXPECT_EQ(pick.deck, 1);
    EXPECT_FALSE(pick.next.followed);
    EXPECT_TRUE(pick.next.playingSince.empty());
}

const CatalogTrack one = track("one", u"Premier titre", u"Artiste Un");
const CatalogTrack two = track("two", u"Second titre", u"Artiste Deux");

DeckObservation showing(const CatalogTrack& shown, double clock) {
    return DeckObservation{shown, {clock}, false, {}};
}

// Deck 1 plays, deck 2 starts under it, deck 1 pauses: one engine, never reset, reports
// deck 1's track, then deck 2's as soon as deck 1's motion hold runs out.
TEST(PlayingDeckChoice, HandsOverWithTheEngineWithoutResettingIt) {
    DetectionEngine engine;
    PlayingDeckChoice choice;
    const quint64 resetsBefore = engine.resets();
    const QString mixxx = QStringLiteral("Mixxx");
    std::vector<DetectionResult> results;
    double deck1 = 10;
    double deck2 = 50;
    for (int second = 0; second < 12; ++second) {
        if (second < 6) {
            deck1 += 1;  // deck 1 plays until second 5, then stands still
        }
        if (second >= 3) {
            deck2 += 1;  // deck 2 plays from second 3
        }
        results.push_back(followPlayingDeck(
                engine, choice, {showing(one, deck1), showing(two, deck2)}, second, mixxx));
    }
    EXPECT_EQ(engine.resets(), resetsBefore);
    // Two consistent movements confirm deck 1 at second 2.
    EXPECT_EQ(results[1], (DetectionResult{"paused", std::nullopt, 1,
                                           "Platine 1 : lecture non confirmée ou en pause."}));
    for (int second = 2; second <= 8; ++second) {
        SCOPED_TRACE(second);
        EXPECT_EQ(results[size_t(second)],
                  (DetectionResult{"playing", "one", 1,
                                   "Mixxx · platine 1 en lecture · suivi automatique de la "
                                   "platine en lecture."}));
    }
    // Deck 1's last motion at second 5 holds until 7.5; seen stopped at 8 and again at 9,
    // deck 2 takes over then.
    for (int second = 9; second < 12; ++second) {
        SCOPED_TRACE(second);
        EXPECT_EQ(results[size_t(second)],
                  (DetectionResult{"playing", "two", 2,
                                   "Mixxx · platine 2 en lecture · suivi automatique de la "
                                   "platine en lecture."}));
    }
    EXPECT_EQ(choice.followed, 2);

    // Everything stops: deck 2, the last followed, reads as paused as the engine says.
    DetectionResult last;
    for (int second = 12; second < 16; ++second) {
        last = followPlayingDeck(engine, choice, {showing(one, deck1), showing(two, deck2)}, second,
                                 mixxx);
    }
    EXPECT_EQ(last, (DetectionResult{"paused", std::nullopt, 2,
                                     "Platine 2 : lecture non confirmée ou en pause."}));
}

const CatalogTrack three = track("three", u"Troisième titre", u"Artiste Trois");

DeckObservation unread(double clock) {
    return DeckObservation{std::nullopt, {clock}, false, {}};
}

// Deck 1 on air, deck 2 cued in the headphones from second 3, one frame of deck 1 that
// could not be read at second 8: the page keeps deck 1's track, never the cued one.
TEST(PlayingDeckChoice, AMisreadFrameOnAirChangesNothingOnThePage) {
    const QString mixxx = QStringLiteral("Mixxx");
    const DetectionResult onAir{"playing", "one", 1,
                                "Mixxx · platine 1 en lecture · suivi automatique de la "
                                "platine en lecture."};
    struct Case {
        const char* label;
        std::vector<int> misread;  // the seconds at which deck 1 shows no track
    };
    const Case cases[] = {
            {"one misread frame", {8}},
            {"two misread frames in a row", {8, 9}},
            {"two misread frames apart", {8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DetectionEngine engine;
        PlayingDeckChoice choice;
        double deck1 = 10;
        double deck2 = 50;
        for (int second = 0; second < 20; ++second) {
            deck1 += 1;
            if (second >= 3) {
                deck2 += 1;
            }
            const bool misread =
                    std::find(c.misread.begin(), c.misread.end(), second) != c.misread.end();
            const DeckObservation first = misread ? unread(deck1) : showing(one, deck1);
            const DetectionResult result =
                    followPlayingDeck(engine, choice, {first, showing(two, deck2)}, second, mixxx);
            if (second >= 2) {
                SCOPED_TRACE(second);
                EXPECT_EQ(result, onAir);
            }
        }
    }
}

// The deck on air shows a title the panel cannot read (cut by the skin); deck 2 is cued from
// second 3: its track never reaches the page, which says the title is not confirmed.
TEST(PlayingDeckChoice, AnUnreadableDeckOnAirIsNeverTakenOverByTheCuedOne) {
    const QString mixxx = QStringLiteral("Mixxx");
    DetectionEngine engine;
    PlayingDeckChoice choice;
    double deck1 = 10;
    double deck2 = 50;
    for (int second = 0; second < 16; ++second) {
        deck1 += 1;
        if (second >= 3) {
            deck2 += 1;
        }
        const DetectionResult result = followPlayingDeck(
                engine, choice, {unread(deck1), showing(two, deck2)}, second, mixxx);
        SCOPED_TRACE(second);
        EXPECT_NE(result.trackId, std::optional<QString>(QStringLiteral("two")));
        if (second >= 2) {
            EXPECT_EQ(result.deck, 1);
            EXPECT_EQ(result.status, QStringLiteral("reading"));
        }
    }
}

// The deck on air seeks: its counters jump once and the engine takes a moment to confirm it
// again; the deck cued meanwhile never takes the page.
TEST(PlayingDeckChoice, ASeekOnAirKeepsTheLead) {
    const QString mixxx = QStringLiteral("Mixxx");
    DetectionEngine engine;
    PlayingDeckChoice choice;
    double deck1 = 10;
    double deck2 = 50;
    for (int tick = 0; tick < 20; ++tick) {
        const double now = tick * 1.3;  // a loaded machine: ticks a little late
        deck1 += tick == 8 ? 60 : 1.3;  // a seek a minute on
        if (tick >= 3) {
            deck2 += 1.3;
        }
        const DetectionResult result = followPlayingDeck(
                engine, choice, {showing(one, deck1), showing(two, deck2)}, now, mixxx);
        SCOPED_TRACE(tick);
        EXPECT_NE(result.trackId, std::optional<QString>(QStringLiteral("two")));
        if (tick >= 2) {
            EXPECT_EQ(result.trackId, std::optional<QString>(QStringLiteral("one")));
        }
    }
}

// A real change of track on the deck on air is never covered by its former track.
TEST(PlayingDeckChoice, ANewTrackOnAirIsNeverCoveredByTheFormerOne) {
    const QString mixxx = QStringLiteral("Mixxx");
    DetectionEngine engine;
    PlayingDeckChoice choice;
    double deck1 = 10;
    for (int second = 0; second < 12; ++second) {
        deck1 += 1;
        const CatalogTrack& shown = second < 5 ? one : three;
        const DetectionResult result =
                followPlayingDeck(engine, choice, {showing(shown, deck1)}, second, mixxx);
        SCOPED_TRACE(second);
        if (second >= 5) {
            EXPECT_NE(result.trackId, std::optional<QString>(QStringLiteral("one")));
        }
        if (second >= 7) {
            EXPECT_EQ(result.trackId, std::optional<QString>(QStringLiteral("three")));
        }
    }
}

TEST(DetectionEngine, ReadOnlyQueriesAgreeWithUpdate) {
    DetectionEngine engine;
    for (int second = 0; second < 8; ++second) {
        const std::vector<DeckObservation> observations = {
                showing(one, second < 5 ? second : 5),  // moves until 5
                showing(two, 30),                       // never moves
                DeckObservation{std::nullopt, {}, false, {}}};
        const DetectionResult updated = engine.update(observations, FollowMode::deck1, second);
        EXPECT_EQ(
                engine.report(observations, FollowMode::deck1, second, QStringLiteral("Rekordbox")),
                updated);
        EXPECT_EQ(engine.isPlaying(1, second), updated.status == QLatin1String("playing"))
                << second;
        EXPECT_FALSE(engine.isPlaying(2, second));
        EXPECT_FALSE(engine.isPlaying(3, second));
        EXPECT_FALSE(engine.isPlaying(4, second));
    }
    // The engine never follows "the playing deck" by itself.
    EXPECT_EQ(engine.update({showing(one, 9)}, FollowMode::playing, 9).status, "unavailable");
}

TEST(UnreadableCounters, NamesAPausedDeckWhoseCountersStayUnreadableForThreeFrames) {
    const DetectionResult paused{"paused", std::nullopt, 1,
                                 "Platine 1 : lecture non confirmée ou en pause."};
    const QString named =
            "Platine 1 : compteurs illisibles · agrandissez la fenêtre ou recalibrez la zone.";
    const DeckObservation noCounter{one, {}, false, {}};
    const DeckObservation withCounter = showing(one, 12);
    const DeckObservation empty{std::nullopt, {}, false, {}};
    struct Row {
        const char* label;
        std::vector<DeckObservation> frames;  // deck 1 only
        DetectionResult result;               // what the engine said after the last frame
        QString note;
    };
    const std::vector<Row> rows = {
            {"two frames are not enough", {noCounter, noCounter}, paused, paused.note},
            {"three frames in a row", {noCounter, noCounter, noCounter}, paused, named},
            {"a readable counter starts over",
             {noCounter, noCounter, withCounter, noCounter, noCounter},
             paused,
             paused.note},
            {"an empty deck starts over",
             {noCounter, noCounter, empty, noCounter, noCounter},
             paused,
             paused.note},
            {"only a paused result is explained",
             {noCounter, noCounter, noCounter},
             {"reading", std::nullopt, 1, "Titre/artiste non confirmés."},
             "Titre/artiste non confirmés."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        UnreadableCounters counters;
        for (const DeckObservation& observation : row.frames) {
            counters.observe({observation});
        }
        const DetectionResult explained = counters.explained(row.result);
        EXPECT_EQ(explained.note, row.note);
        EXPECT_EQ(explained.status, row.result.status);
        EXPECT_EQ(explained.deck, row.result.deck);
    }

    // The deck the result is about counts, not another one.
    UnreadableCounters counters;
    for (int i = 0; i < 3; ++i) {
        counters.observe({withCounter, noCounter});
    }
    EXPECT_EQ(counters.explained(paused).note, paused.note);
    EXPECT_EQ(counters.explained({"paused", std::nullopt, 2, "x"}).note,
              "Platine 2 : compteurs illisibles · agrandissez la fenêtre ou recalibrez la zone.");
}

}  // namespace
}  // namespace zix
