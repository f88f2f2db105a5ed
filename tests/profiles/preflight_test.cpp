/*
 * Checks the audit that decides which decks are ready to follow. It covers the preset layout per
 * deck count and the automatic candidates: three band layouts, A, B and C, then the presets. Its
 * main subject is readyDecks, which takes one observation and one region per deck. It returns the
 * 1-based numbers of decks whose observation is usable and whose region is valid and not
 * overlapped too much. Reference tables are written out here and compared with a 1e-9 tolerance;
 * fixtures build observations from a catalogue track and a list of clock readings.
 */
#include "profiles/preflight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zix {
namespace {

using Table = std::vector<std::vector<double>>;

// The count is asserted first so that expected[k] stays in range; the label and 1-based deck
// number identify a failing value.
void expectLayout(const DeckLayout& layout, const Table& expected, const std::string& label) {
    ASSERT_EQ(layout.size(), expected.size()) << label;
    for (size_t k = 0; k < expected.size(); ++k) {
        const Rect& r = layout[k];
        const double values[] = {r.x, r.y, r.width, r.height};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(values[i], expected[k][i], 1e-9) << label << " deck " << k + 1;
        }
    }
}

// The tables' regions, the outer ones reaching the window's sides (x 0, or x + width 1).
const Table kPresets[] = {
        {{0, 0.26, 1, 0.68}},
        {{0, 0.26, 0.488, 0.68}, {0.512, 0.26, 0.488, 0.68}},
        {{0, 0.61, 0.488, 0.33}, {0.512, 0.61, 0.488, 0.33}, {0, 0.26, 0.488, 0.33}},
        {{0, 0.61, 0.488, 0.33},
         {0.512, 0.61, 0.488, 0.33},
         {0, 0.26, 0.488, 0.33},
         {0.512, 0.26, 0.488, 0.33}},
};

// Per layout A, B, C: the one-deck row, the two-deck row and the four-deck row (three decks
// take its first three).
const Table kBands[3][3] = {
        {{{0, 0.76, 1, 0.218}},
         {{0, 0.76, 0.485, 0.218}, {0.515, 0.76, 0.485, 0.218}},
         {{0, 0.74, 0.485, 0.228},
          {0.515, 0.74, 0.485, 0.228},
          {0, 0.5, 0.485, 0.228},
          {0.515, 0.5, 0.485, 0.228}}},
        {{{0, 0.62, 1, 0.358}},
         {{0, 0.62, 0.488, 0.358}, {0.512, 0.62, 0.488, 0.358}},
         {{0, 0.68, 0.488, 0.288},
          {0.512, 0.68, 0.488, 0.288},
          {0, 0.38, 0.488, 0.288},
          {0.512, 0.38, 0.488, 0.288}}},
        {{{0, 0.48, 1, 0.488}},
         {{0, 0.48, 0.488, 0.488}, {0.512, 0.48, 0.488, 0.488}},
         {{0, 0.6, 0.488, 0.368},
          {0.512, 0.6, 0.488, 0.368},
          {0, 0.22, 0.488, 0.368},
          {0.512, 0.22, 0.488, 0.368}}},
};

// The band tables hold one-, two- and four-deck rows, so three decks copy the four-deck row and
// resize drops its fourth entry. band must be 0 to 2 and deckCount 1 to 4.
Table bandTable(int band, int deckCount) {
    if (deckCount <= 2) {
        return kBands[band][deckCount - 1];
    }
    Table four = kBands[band][2];
    four.resize(deckCount);
    return four;
}

// By default an observation has a catalogue track and one finite clock reading of 10. An empty
// clock list or withTrack false makes that deck unreadable.
DeckObservation fixture(std::vector<double> clocks = {10}, bool withTrack = true) {
    DeckObservation observation;
    if (withTrack) {
        observation.track = CatalogTrack{QStringLiteral("t1"), QStringLiteral("Title"),
                                         QStringLiteral("Artist")};
    }
    observation.clocks = std::move(clocks);
    return observation;
}

std::vector<DeckObservation> fixtures(int count) {
    // Each of the count observations is a copy of the default fixture.
    return std::vector<DeckObservation>(count, fixture());
}

TEST(CalibrationAuditTest, PresetsMatchTheTable) {
    for (int n = 1; n <= 4; ++n) {
        expectLayout(CalibrationAudit::presets(n), kPresets[n - 1], "presets " + std::to_string(n));
    }
    // Deck counts outside 1 to 4 get no preset layout.
    EXPECT_TRUE(CalibrationAudit::presets(0).empty());
    EXPECT_TRUE(CalibrationAudit::presets(5).empty());
}

TEST(CalibrationAuditTest, AutomaticCandidatesMatchTheTables) {
    for (int n = 1; n <= 4; ++n) {
        const auto candidates = CalibrationAudit::automaticCandidates(n);
        // "several automatic layouts available", exactly A, B, C and the presets.
        ASSERT_EQ(candidates.size(), 4u);
        for (int band = 0; band < 3; ++band) {
            expectLayout(candidates[band], bandTable(band, n),
                         std::string(1, static_cast<char>('A' + band)) + " " + std::to_string(n));
        }
        // The presets are the fourth and last candidate, after the three bands.
        expectLayout(candidates[3], kPresets[n - 1], "presets candidate " + std::to_string(n));
        // "automatic layouts preserve deck count"
        for (const auto& layout : candidates) {
            EXPECT_EQ(layout.size(), static_cast<size_t>(n));
        }
    }
    EXPECT_TRUE(CalibrationAudit::automaticCandidates(0).empty());
    EXPECT_TRUE(CalibrationAudit::automaticCandidates(5).empty());
}

TEST(CalibrationAuditTest, EveryCandidateIsReadyWithGoodReadings) {
    for (int n = 1; n <= 4; ++n) {
        // With every deck readable, the expected result is the full set 1 to n.
        std::set<int> all;
        for (int k = 1; k <= n; ++k) {
            all.insert(k);
        }
        // "all initial regions valid and separate"
        EXPECT_EQ(CalibrationAudit::readyDecks(fixtures(n), CalibrationAudit::presets(n)), all);
        for (const auto& layout : CalibrationAudit::automaticCandidates(n)) {
            EXPECT_EQ(CalibrationAudit::readyDecks(fixtures(n), layout), all) << n;
        }
    }
}

TEST(CalibrationAuditTest, ReadyDecks) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const DeckLayout one = CalibrationAudit::presets(1);
    const DeckLayout two = CalibrationAudit::presets(2);
    struct Row {
        const char* label;
        std::vector<DeckObservation> observations;
        DeckLayout regions;
        std::set<int> ready;
    };
    // A deck is ready only with a track and at least one clock, all finite; negative readings are
    // fine. Two regions clash when their shared area exceeds 0.35 of the smaller one, and a clash
    // fails both decks. An invalid layout, a count mismatch or more than four decks readies
    // nothing. Example: x 0 width 0.5 against x 0.3245 width 0.5 shares 0.1755 of 0.5, which is
    // 0.351 and fails.
    const Row rows[] = {
            {"missing canonical metadata fails preflight", {fixture({10}, false)}, one, {}},
            {"missing counter fails preflight", {fixture({})}, one, {}},
            {"invalid counter fails preflight", {fixture({kNaN})}, one, {}},
            {"infinite counter fails preflight", {fixture({10, -kInf})}, one, {}},
            {"overlapping deck regions require recalibration",
             {fixture({1}), fixture({1})},
             {{0, 0, 0.8, 1}, {0.2, 0, 0.8, 1}},
             {}},
            {"only the unreadable deck fails", {fixture(), fixture({}, true)}, two, {1}},
            {"negative counters are fine", {fixture({-200.4, 89.6})}, one, {1}},
            {"touching regions do not disturb each other",
             {fixture(), fixture()},
             {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}},
             {1, 2}},
            {"overlap just under 0.35 of the smaller region passes",
             {fixture(), fixture()},
             {{0, 0, 0.5, 1}, {0.3255, 0, 0.5, 1}},
             {1, 2}},
            // 0.5 - 0.325 equals 0.35 x 0.5 to the last bit: the bound itself is allowed.
            {"overlap of exactly 0.35 of the smaller region passes",
             {fixture(), fixture()},
             {{0, 0, 0.5, 1}, {0.325, 0, 0.5, 1}},
             {1, 2}},
            {"overlap just over 0.35 of the smaller region fails",
             {fixture(), fixture()},
             {{0, 0, 0.5, 1}, {0.3245, 0, 0.5, 1}},
             {}},
            {"diagonal neighbours far apart",
             {fixture(), fixture()},
             {{0, 0, 0.1, 0.1}, {0.9, 0.9, 0.1, 0.1}},
             {1, 2}},
            {"overlap judged against the smaller region",
             {fixture(), fixture()},
             {{0, 0, 1, 1}, {0.6, 0.6, 0.4, 0.4}},
             {}},
            {"a small region inside a large one fails both",
             {fixture(), fixture(), fixture()},
             {{0, 0, 0.5, 1}, {0.1, 0.1, 0.1, 0.1}, {0.6, 0, 0.4, 1}},
             {3}},
            {"invalid layout readies nothing",
             {fixture(), fixture()},
             {{0, 0, 0.5, 1}, {0.6, 0, 0.5, 1}},
             {}},
            {"zero-size region readies nothing", {fixture()}, {{0.1, 0.1, 0, 0.5}}, {}},
            {"count mismatch", {fixture()}, two, {}},
            {"no observations", {}, {}, {}},
            {"five observations",
             fixtures(5),
             {{0, 0, .1, .1}, {.2, 0, .1, .1}, {.4, 0, .1, .1}, {.6, 0, .1, .1}, {.8, 0, .1, .1}},
             {}},
    };
    for (const Row& row : rows) {
        // The label names the failing row.
        EXPECT_EQ(CalibrationAudit::readyDecks(row.observations, row.regions), row.ready)
                << row.label;
    }
}

}  // namespace
}  // namespace zix
