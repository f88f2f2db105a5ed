/*
 * Tests the deck simulator's counter texts, its per-deck clock, and its parsing of JSON command
 * lines. parseCommand returns either a Command variant or a non-empty reason string. Its second
 * argument limits which deck numbers are accepted.
 */
#include "deck_state.h"
#include "simulator_command.h"

#include <gtest/gtest.h>

namespace zix::simulator {
namespace {

// Counters read minutes, seconds and tenths, with the tenths cut rather than rounded (59.99 gives
// 00:59.9). Minutes do not wrap at 100, and negative times show as zero. remainingText adds a
// leading minus.
TEST(DeckSimulatorCounters, ElapsedAndRemainingTexts) {
    EXPECT_EQ(counterText(62.34), QStringLiteral("01:02.3"));
    EXPECT_EQ(remainingText(184.5), QStringLiteral("-03:04.5"));
    EXPECT_EQ(counterText(0), QStringLiteral("00:00.0"));
    EXPECT_EQ(counterText(59.99), QStringLiteral("00:59.9"));
    EXPECT_EQ(counterText(0.3), QStringLiteral("00:00.3"));
    EXPECT_EQ(counterText(6000.0), QStringLiteral("100:00.0"));
    EXPECT_EQ(counterText(-2), QStringLiteral("00:00.0"));
}

// Worked through: the deck starts at 20, so at 25.5 it has played 5.5 s. Pausing at 30 holds 10 s.
// After a seek to 95 and play at 90, settle(200) is past the end, so playing stops and elapsed is
// capped at the 100 s duration with nothing remaining.
TEST(DeckSimulatorCounters, ClockRunsOnlyWhilePlayingAndStopsAtTheEnd) {
    DeckState deck;
    deck.load(QStringLiteral("T"), QStringLiteral("A"), 100, 128, 10);
    EXPECT_DOUBLE_EQ(deck.elapsed(20), 0);
    deck.play(20);
    EXPECT_DOUBLE_EQ(deck.elapsed(25.5), 5.5);
    deck.pause(30);
    EXPECT_DOUBLE_EQ(deck.elapsed(90), 10);
    deck.seek(95, 90);
    deck.play(90);
    deck.settle(200);
    EXPECT_FALSE(deck.playing);
    EXPECT_DOUBLE_EQ(deck.elapsed(300), 100);
    EXPECT_DOUBLE_EQ(deck.remaining(300), 0);
}

// A limit of 2 accepts deck 2, and a limit of 4 accepts deck 4, while deck 0 is valid for master.
// The kind is the variant index, from 1 for play through 6 for quit, with load at 0.
TEST(DeckSimulatorCommands, ValidLines) {
    const auto load = parseCommand(
            R"({"cmd":"load","deck":2,"title":"Café","artist":"Zoé","duration":240.5})", 2);
    ASSERT_TRUE(std::holds_alternative<Command>(load));
    const auto& loaded = std::get<LoadCommand>(std::get<Command>(load));
    EXPECT_EQ(loaded.deck, 2);
    EXPECT_EQ(loaded.title, QStringLiteral("Café"));
    EXPECT_EQ(loaded.artist, QStringLiteral("Zoé"));
    EXPECT_DOUBLE_EQ(loaded.duration, 240.5);

    const struct {
        const char* line;
        size_t kind;
    } cases[] = {
            {R"({"cmd":"play","deck":1})", 1},
            {R"({"cmd":"pause","deck":4})", 2},
            {R"({"cmd":"seek","deck":3,"position":30.5})", 3},
            {R"({"cmd":"master","deck":0})", 4},
            {R"({"cmd":"resize","width":1600,"height":900})", 5},
            {R"({"cmd":"quit"})", 6},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommand(c.line, 4);
        ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << c.line;
        EXPECT_EQ(std::get<Command>(parsed).index(), c.kind) << c.line;
    }
}

// The refused lines cover: not JSON, a non-object, an unknown or missing cmd, a missing deck, deck
// 3 above the limit of 2, a fractional deck, a master deck of -1, a non-string title, a negative
// duration, a text position, and a width of 20.
TEST(DeckSimulatorCommands, MalformedLinesAreRefusedWithAReason) {
    const char* lines[] = {
            "garbage",
            "[1,2]",
            R"({"cmd":"dance"})",
            R"({"deck":1})",
            R"({"cmd":"play"})",
            R"({"cmd":"play","deck":3})",
            R"({"cmd":"play","deck":1.5})",
            R"({"cmd":"master","deck":-1})",
            R"({"cmd":"load","deck":1,"title":7,"duration":100})",
            R"({"cmd":"load","deck":1,"title":"x","duration":-3})",
            R"({"cmd":"seek","deck":1,"position":"ten"})",
            R"({"cmd":"resize","width":20,"height":900})",
    };
    for (const char* line : lines) {
        const auto parsed = parseCommand(line, 2);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << line;
        EXPECT_FALSE(std::get<QString>(parsed).isEmpty()) << line;
    }
}

}  // namespace
}  // namespace zix::simulator
