/*
 * Tests DetectionEngine. update takes one DeckObservation per deck (shown track, counter values,
 * MASTER flag), a FollowMode and the current time. It returns a status, a track id, a deck number
 * and a French note. The engine keeps one Previous entry per deck in its public previous map,
 * keyed from deck 1, and the tests read it directly. A deck is confirmed as playing only when its
 * counters move consistently from one update to the next. The later tests feed OCR lines through
 * matchingTrack and clockValues into the engine.
 */
#include "core/detection.h"

#include "core/catalog_matcher.h"
#include "core/clock_reading.h"
#include "core_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace zix {
namespace {

using testing_fixtures::line;
using testing_fixtures::track;

const CatalogTrack one = track("one", u"Premier titre", u"Artiste Un");
const CatalogTrack two = track("two", u"Second titre", u"Artiste Deux");

// master defaults to false, so only tests that pass true flag a deck as MASTER.
DeckObservation deck(const CatalogTrack& shown, std::vector<double> clocks, bool master = false) {
    return DeckObservation{shown, std::move(clocks), master};
}

// A deck with counters but no recognised track, which yields the "reading" status.
DeckObservation emptyDeck(std::vector<double> clocks, bool master = false) {
    return DeckObservation{std::nullopt, std::move(clocks), master};
}

// Follows deck 1 by default and keeps only the status, for tests that check nothing else.
QString statusAfter(DetectionEngine& engine, const std::vector<DeckObservation>& observations,
                    double now, FollowMode mode = FollowMode::deck1) {
    return engine.update(observations, mode, now).status;
}

const QString playing = QStringLiteral("playing");
const QString paused = QStringLiteral("paused");

// Raw values 0 to 4 round-trip. 0 is master and 1 to 4 name the decks, as the test of every deck
// number relies on. Anything outside that range gives no mode.
TEST(FollowMode, RawValuesZeroToFour) {
    for (int raw = 0; raw <= 4; ++raw) {
        const auto mode = followModeFromRaw(raw);
        ASSERT_TRUE(mode.has_value());
        EXPECT_EQ(rawValue(*mode), raw);
    }
    EXPECT_EQ(followModeFromRaw(0), FollowMode::master);
    EXPECT_EQ(followModeFromRaw(3), FollowMode::deck3);
    for (int raw : {-1, 5, 100, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(followModeFromRaw(raw).has_value());
    }
}

TEST(DetectionEngine, ConfirmsAfterTwoConsistentMovementsAndHoldsFor2_5Seconds) {
    DetectionEngine engine;
    // One deck, flagged MASTER but followed explicitly as deck 1. The software name is passed in
    // and heads the confirmed note.
    const auto at = [&](double clock, double now) {
        return engine.update({deck(one, {clock}, true)}, FollowMode::deck1, now,
                             QStringLiteral("Rekordbox"));
    };
    EXPECT_EQ(at(0, 0).status, paused);  // a loaded title alone
    EXPECT_EQ(at(0, 1).status, paused);  // a still counter
    EXPECT_EQ(at(1, 2).status, paused);  // one change
    // Clock 0 at times 0 and 1, then 1 at time 2 and 2 at time 3. That makes two equal one-second
    // steps in the same direction, which confirms the deck.
    const DetectionResult confirmed = at(2, 3);
    EXPECT_EQ(confirmed, (DetectionResult{playing, QStringLiteral("one"), 1,
                                          QStringLiteral(u"Rekordbox · platine 1 en lecture · "
                                                         u"choix DJ.")}));
    EXPECT_EQ(at(2, 5.5).status, playing);  // 2.5 s after the last motion, inclusive
    // At time 7 the last motion, at time 3, is 4 s old. The status falls back to paused with no
    // track, but the deck number stays 1.
    const DetectionResult stopped = at(2, 7);
    EXPECT_EQ(stopped, (DetectionResult{paused, std::nullopt, 1,
                                        QStringLiteral(u"Platine 1 : lecture non confirmée ou "
                                                       u"en pause.")}));
}

TEST(DetectionEngine, MasterChoiceAndExplicitChoice) {
    DetectionEngine engine;
    const QString ambiguousNote =
            QStringLiteral(u"MASTER non confirmé. Choisissez explicitement la platine suivie.");
    // Both decks are flagged MASTER, so master mode cannot pick one, and both the deck and the
    // track stay empty.
    EXPECT_EQ(engine.update({deck(one, {10}, true), deck(two, {20}, true)}, FollowMode::master, 0),
              (DetectionResult{QStringLiteral("ambiguous"), std::nullopt, std::nullopt,
                               ambiguousNote}));
    EXPECT_EQ(engine.update({deck(one, {11}, true), deck(two, {21}, true)}, FollowMode::master, 1)
                      .status,
              QStringLiteral("ambiguous"));
    // Deck 2 counted 20, 21, 22 across the ambiguous updates, so it is already confirmed once it
    // alone is flagged. Without a software name argument the note still begins with Rekordbox.
    const DetectionResult byMaster =
            engine.update({deck(one, {12}), deck(two, {22}, true)}, FollowMode::master, 2);
    EXPECT_EQ(byMaster,
              (DetectionResult{playing, QStringLiteral("two"), 2,
                               QStringLiteral(u"Rekordbox · platine 2 en lecture · MASTER de "
                                              u"synchronisation.")}));
    // An explicit deck choice overrides the MASTER flag on deck 2. Deck 1's counter has run 10 to
    // 13, so deck 1 is confirmed.
    const DetectionResult byChoice =
            engine.update({deck(one, {13}), deck(two, {23}, true)}, FollowMode::deck1, 3);
    EXPECT_EQ(byChoice.status, playing);
    EXPECT_EQ(byChoice.trackId, QStringLiteral("one"));
    EXPECT_EQ(byChoice.deck, 1);

    // A track change discards the earlier counters; deck 2 is no longer observed.
    EXPECT_EQ(statusAfter(engine, {deck(two, {14})}, 4), paused);
    EXPECT_EQ(engine.previous.size(), 2u);  // deck 2's memory is left as it was
    // Deck 1 now shows track two, so its entry restarted as fresh, with one observation.
    EXPECT_EQ(engine.previous.at(1).stable, 1);
    // A deck without a track reads as "reading" on deck 1, with no track id.
    EXPECT_EQ(engine.update({emptyDeck({15})}, FollowMode::deck1, 5),
              (DetectionResult{QStringLiteral("reading"), std::nullopt, 1,
                               QStringLiteral(u"Titre/artiste non confirmés. Importez le titre "
                                              u"ou recalibrez la zone.")}));
    // The trackless update also drops deck 1's entry entirely, so the next track shown there
    // starts from nothing.
    EXPECT_EQ(engine.previous.count(1), 0u);
}

// Each inner vector is the counter list of the single deck, which shows track one, at one update.
struct SequenceCase {
    const char* name;
    std::vector<std::vector<double>> frames;  // counters at now = 0, 1, 2, …
};

class StillOrErraticCounters : public testing::TestWithParam<SequenceCase> {};

TEST_P(StillOrErraticCounters, NeverConfirm) {
    DetectionEngine engine;
    double now = 0;
    for (const auto& clocks : GetParam().frames) {
        // The current time is streamed so a failure names the frame that confirmed.
        EXPECT_EQ(statusAfter(engine, {deck(one, clocks)}, now), paused) << now;
        now += 1;
    }
}

// Seek jumps 150 s and then moves only once. SmallIsolatedJump moves once and stops. Reversal and
// PermutedCounters flip direction every update. BelowStillness steps by 0.05, below the 0.1 floor.
// StepsBeyondFiveSeconds exceeds the 5 s cap. CounterCountChanges alternates between one and two
// counters. NonFiniteCounters never has a finite value.
INSTANTIATE_TEST_SUITE_P(
        Cases, StillOrErraticCounters,
        testing::Values(SequenceCase{"Still", {{0}, {0}, {0}, {0}}},
                        SequenceCase{"Seek", {{0}, {150}, {151}}},
                        SequenceCase{"SmallIsolatedJump", {{0}, {1}, {1}, {1}}},
                        SequenceCase{"Reversal", {{30}, {31}, {30}, {31}, {30}}},
                        SequenceCase{"PermutedCounters", {{30, 31}, {31, 30}, {30, 31}, {31, 30}}},
                        SequenceCase{"BelowStillness", {{0}, {0.05}, {0.1}, {0.15}}},
                        SequenceCase{"StepsBeyondFiveSeconds", {{0}, {5.01}, {10.02}, {15.03}}},
                        SequenceCase{"CounterCountChanges", {{0}, {1, -200}, {2}, {3, -198}}},
                        SequenceCase{"NonFiniteCounters",
                                     {{std::nan("")},
                                      {std::numeric_limits<double>::infinity()},
                                      {std::nan("")},
                                      {-std::numeric_limits<double>::infinity()},
                                      {std::nan("")}}}),
        [](const testing::TestParamInfo<SequenceCase>& info) {
            // The case name becomes the test name suffix, so each sequence reports separately.
            return std::string(info.param.name);
        });

TEST(DetectionEngine, RemainingTimeAloneConfirms) {
    DetectionEngine engine;
    // The elapsed counter stays at 12 while the remaining time rises from -200 to -198. The moving
    // second counter reaches a streak of 2 on its own.
    EXPECT_EQ(statusAfter(engine, {deck(one, {12, -200})}, 0), paused);
    EXPECT_EQ(statusAfter(engine, {deck(one, {12, -199})}, 1), paused);
    EXPECT_EQ(statusAfter(engine, {deck(one, {12, -198})}, 2), playing);
    // Direction 0 marks the still counter and 1 the rising one; each counter keeps its own slot.
    EXPECT_EQ(engine.previous.at(1).direction, (std::vector<int>{0, 1}));
    EXPECT_EQ(engine.previous.at(1).streak, (std::vector<int>{0, 2}));
}

TEST(DetectionEngine, StepLimitGrowsWithElapsedTime) {
    DetectionEngine engine;
    // 3 s between updates allow steps up to 4.5 s; the limit is inclusive.
    EXPECT_EQ(statusAfter(engine, {deck(one, {0})}, 0), paused);
    // Together with the next test, the numbers fit a limit equal to the elapsed time plus 1.5 s,
    // capped at 5 s.
    EXPECT_EQ(statusAfter(engine, {deck(one, {4.5})}, 3), paused);
    // Two steps of 4.5 s within their 4.5 s limits make two consistent motions, so the deck is
    // confirmed at time 6.
    EXPECT_EQ(statusAfter(engine, {deck(one, {9})}, 6), playing);
    // A step of 4.6 s after 3 s is a seek: no motion, and the last one is 3 s old.
    EXPECT_EQ(statusAfter(engine, {deck(one, {13.6})}, 9), paused);
    EXPECT_EQ(engine.previous.at(1).streak, std::vector<int>{0});
    EXPECT_EQ(engine.previous.at(1).motionAt, 6);
}

TEST(DetectionEngine, StepsOverFiveSecondsNeverConfirmWhateverTheElapsedTime) {
    // 4 s between updates would allow 5.5 s steps, but no step may exceed 5 s.
    DetectionEngine engine;
    EXPECT_EQ(statusAfter(engine, {deck(one, {0})}, 0), paused);
    // 5.2 s is over the 5 s cap, although 4 s elapsed. No motion is counted here or on the next
    // step.
    EXPECT_EQ(statusAfter(engine, {deck(one, {5.2})}, 4), paused);
    EXPECT_EQ(statusAfter(engine, {deck(one, {10.4})}, 8), paused);
    EXPECT_EQ(engine.previous.at(1).streak, std::vector<int>{0});
}

TEST(DetectionEngine, StillnessFloorOfOneTenthIsMotion) {
    DetectionEngine engine;
    EXPECT_EQ(statusAfter(engine, {deck(one, {0})}, 0), paused);
    // A step of exactly 0.1 counts as motion, while the 0.05 steps of BelowStillness do not.
    EXPECT_EQ(statusAfter(engine, {deck(one, {0.1})}, 1), paused);
    EXPECT_EQ(statusAfter(engine, {deck(one, {0.2})}, 2), playing);
    EXPECT_EQ(engine.previous.at(1).streak, std::vector<int>{2});
}

TEST(DetectionEngine, GapOverFourSecondsStartsOver) {
    DetectionEngine engine;
    EXPECT_EQ(statusAfter(engine, {deck(one, {0})}, 0), paused);
    EXPECT_EQ(statusAfter(engine, {deck(one, {1})}, 1), paused);
    EXPECT_EQ(statusAfter(engine, {deck(one, {2})}, 2), playing);
    EXPECT_EQ(statusAfter(engine, {deck(one, {6})}, 6), playing);  // exactly 4 s: still recent
    // stable counts the consecutive updates of the same track at times 0, 1, 2 and 6, which makes
    // 4.
    EXPECT_EQ(engine.previous.at(1).stable, 4);
    // 4.5 s after the previous update, the entry restarts: stable goes back to 1 and motionAt back
    // to the fresh value of -1000.
    EXPECT_EQ(statusAfter(engine, {deck(one, {10.5})}, 10.5), paused);
    EXPECT_EQ(engine.previous.at(1).stable, 1);
    EXPECT_EQ(engine.previous.at(1).motionAt, -1000);
    EXPECT_EQ(statusAfter(engine, {deck(one, {11.5})}, 11.5), paused);
    // After the restart, two new one-second motions are needed again before the deck is confirmed.
    EXPECT_EQ(statusAfter(engine, {deck(one, {12.5})}, 12.5), playing);
}

TEST(DetectionEngine, FirstEntryIsFresh) {
    // Time 100 is far from the fresh motionAt of -1000, so a new entry never looks recently moved.
    DetectionEngine engine;
    engine.update({deck(one, {1, -2})}, FollowMode::deck1, 100);
    const DetectionEngine::Previous& first = engine.previous.at(1);
    EXPECT_EQ(first.id, QStringLiteral("one"));
    EXPECT_EQ(first.clocks, (std::vector<double>{1, -2}));
    EXPECT_EQ(first.at, 100);
    EXPECT_EQ(first.motionAt, -1000);
    EXPECT_EQ(first.stable, 1);
    // The fresh entry holds one zero direction and one zero streak per counter, here two.
    EXPECT_EQ(first.direction, (std::vector<int>{0, 0}));
    EXPECT_EQ(first.streak, (std::vector<int>{0, 0}));
    // reset empties the whole map, so each deck starts fresh on the next update.
    engine.reset();
    EXPECT_TRUE(engine.previous.empty());
}

TEST(DetectionEngine, EveryDeckNumberWithItsSoftwareName) {
    // For 1 to 4 decks, every deck shows the same running clock and the mode follows the last
    // deck. Three updates at times 0, 1 and 2 confirm it.
    for (int decks = 1; decks <= 4; ++decks) {
        DetectionEngine engine;
        const auto mode = *followModeFromRaw(decks);
        DetectionResult result;
        for (int now = 0; now <= 2; ++now) {
            std::vector<DeckObservation> observations(static_cast<std::size_t>(decks),
                                                      deck(one, {double(now)}));
            result = engine.update(observations, mode, now, QStringLiteral("Mixxx"));
        }
        EXPECT_EQ(result.status, playing);
        EXPECT_EQ(result.deck, decks);
        EXPECT_EQ(result.trackId, QStringLiteral("one"));
        // The deck number fills the %1 in the note.
        EXPECT_EQ(result.note,
                  QStringLiteral(u"Mixxx · platine %1 en lecture · choix DJ.").arg(decks));
    }
}

TEST(DetectionEngine, UnavailableAndMasterless) {
    DetectionEngine engine;
    // Deck 3 is asked for with only two observations, so it is unavailable.
    EXPECT_EQ(engine.update({deck(one, {0}), deck(two, {0})}, FollowMode::deck3, 0),
              (DetectionResult{QStringLiteral("unavailable"), std::nullopt, std::nullopt,
                               QStringLiteral(u"La zone de cette platine n’est pas disponible.")}));
    EXPECT_EQ(engine.update({deck(one, {0}), deck(two, {0})}, FollowMode::master, 1).status,
              QStringLiteral("ambiguous"));
    // With no observations, master mode reads as ambiguous and an explicit deck as unavailable.
    EXPECT_EQ(engine.update({}, FollowMode::master, 2).status, QStringLiteral("ambiguous"));
    EXPECT_EQ(engine.update({}, FollowMode::deck1, 3).status, QStringLiteral("unavailable"));
    // A MASTER deck without a track is followed and reads as such.
    EXPECT_EQ(engine.update({deck(one, {0}), emptyDeck({}, true)}, FollowMode::master, 4).deck, 2);
}

TEST(DetectionEngine, NonFiniteTimesNeverConfirm) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Each bad time arrives at the third update, just when a normal time would confirm. The deck
    // must stay unconfirmed then and on the following update.
    for (double bad : {nan, inf, -inf}) {
        DetectionEngine engine;
        EXPECT_EQ(statusAfter(engine, {deck(one, {0})}, 0), paused);
        EXPECT_EQ(statusAfter(engine, {deck(one, {1})}, 1), paused);
        EXPECT_NE(statusAfter(engine, {deck(one, {2})}, bad), playing) << bad;
        EXPECT_NE(statusAfter(engine, {deck(one, {3})}, bad), playing) << bad;
    }
}

// The whole chain at the confidence floor: lines to track and counters to engine.
std::vector<OCRLine> frameLines(double clock) {
    char counter[32];
    std::snprintf(counter, sizeof counter, "%02d:%06.3f", int(clock / 60), std::fmod(clock, 60.0));
    return {line(one.title, 0.5f, Rect{0.05, 0.7, 0.6, 0.1}),
            line(one.artist, 0.5f, Rect{0.05, 0.5, 0.6, 0.1}),
            line(QString::fromLatin1(counter), 0.5f, Rect{0.7, 0.7, 0.2, 0.1})};
}

TEST(DetectionEngine, ChainAtTheFloorStaysPausedWithoutClockMotion) {
    const CatalogMatcher matcher({one});
    // The same still, seek, single-jump and reversal shapes as the parameterised cases, now read
    // through OCR text.
    const std::vector<std::vector<double>> sequences = {
            {0, 0, 0}, {0, 150, 150}, {0, 1, 1}, {30, 31, 30}};
    for (const auto& sequence : sequences) {
        DetectionEngine engine;
        DetectionResult result;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const std::vector<OCRLine> shown = frameLines(sequence[i]);
            const DeckObservation observation{matchingTrack(shown, matcher), clockValues(shown),
                                              false};
            // These asserts confirm the match and the parsing before any engine result is checked.
            ASSERT_EQ(observation.track, one);
            ASSERT_EQ(observation.clocks, std::vector<double>{sequence[i]});
            result = engine.update({observation}, FollowMode::deck1, double(i));
        }
        // The second value is printed because it tells the four sequences apart.
        EXPECT_EQ(result.status, paused) << sequence[1];
    }
    // The same chain with a running clock does confirm.
    DetectionEngine engine;
    DetectionResult result;
    for (int i = 0; i < 3; ++i) {
        // 59, 60 and 61 cross a minute boundary, so the parser must carry the minutes for the
        // steps to stay one second each.
        const std::vector<OCRLine> shown = frameLines(59 + i);
        result = engine.update({{matchingTrack(shown, matcher), clockValues(shown), false}},
                               FollowMode::deck1, i);
    }
    // A non-empty track id shows the deck was confirmed.
    EXPECT_EQ(result.trackId, QStringLiteral("one"));
}

TEST(DetectionEngine, PermutedCounterLinesAtTheFloor) {
    DetectionEngine engine;
    const char* frames[] = {"00:30 / 00:31", "00:31 / 00:30", "00:30 / 00:31"};
    for (int i = 0; i < 3; ++i) {
        // One line holding two times gives two counters. Swapping them each frame reverses both
        // counters every update.
        const auto clocks = clockValues({line(QString::fromLatin1(frames[i]), 0.5f)});
        ASSERT_EQ(clocks.size(), 2u);
        EXPECT_EQ(statusAfter(engine, {deck(one, clocks)}, i), paused) << i;
    }
}

// A skin shows the track's duration beside its counters, faint enough to be read in some
// frames only and on a row band that shifts by a pixel: the counters keep their places and
// their streaks, and the deck is confirmed as without it.
TEST(DetectionEngine, ADurationBesideTheCountersNeitherShiftsNorBreaksThem) {
    DetectionEngine engine;
    // The counters share this row band at y 0.7, while the duration is drawn at 0.71 or 0.69.
    const Rect counterRow{0.5, 0.7, 0.3, 0.1};
    const auto frame = [&](const QString& elapsed, const QString& remaining, bool duration,
                           double durationY) {
        std::vector<OCRLine> shown = {line(elapsed, 0.9f, counterRow),
                                      line(remaining, 0.9f, Rect{0.8, 0.7, 0.2, 0.1})};
        if (duration) {
            shown.push_back(line(QStringLiteral("3:20"), 0.9f, Rect{0.3, durationY, 0.1, 0.1}));
        }
        return clockValues(shown);
    };
    // Elapsed and remaining time both rise by 1.2 s per frame, matching the 1.2 s between updates.
    // The second frame has no duration line.
    const std::vector<std::vector<double>> frames = {
            frame("0:27.48", "-2:52.55", true, 0.71), frame("0:28.68", "-2:51.35", false, 0),
            frame("0:29.88", "-2:50.15", true, 0.69), frame("0:31.08", "-2:48.95", true, 0.71)};
    for (const std::vector<double>& clocks : frames) {
        // Whether or not the duration was read, clockValues returns exactly two counters in the
        // same order: elapsed first and positive, then remaining and negative.
        ASSERT_EQ(clocks.size(), 2u);
        EXPECT_GT(clocks[0], 0);
        EXPECT_LT(clocks[1], 0);
    }
    QString status;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The times are 0, 1.2, 2.4 and 3.6, so each step equals the elapsed time.
        status = statusAfter(engine, {deck(one, frames[i])}, 1.2 * static_cast<double>(i));
    }
    EXPECT_EQ(status, playing);
}

}  // namespace
}  // namespace zix
