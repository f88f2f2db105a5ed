#include "app/command_line.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace zix {
namespace {

TEST(CommandLine, SelectsSoftwareAndDeckCount) {
    const ParsedCommandLine plain = parseCommandLine({});
    EXPECT_FALSE(plain.error);
    EXPECT_FALSE(plain.choices.software);
    EXPECT_FALSE(plain.choices.deckCount);

    const ParsedCommandLine both =
            parseCommandLine({"-platform", "offscreen", "--software", "mixxx", "--decks", "4"});
    EXPECT_FALSE(both.error);
    EXPECT_EQ(both.choices.software, DJSoftware::mixxx);
    EXPECT_EQ(both.choices.deckCount, 4);

    const ParsedCommandLine joined = parseCommandLine({"--software=other", "--decks=1"});
    EXPECT_FALSE(joined.error);
    EXPECT_EQ(joined.choices.software, DJSoftware::other);
    EXPECT_EQ(joined.choices.deckCount, 1);

    EXPECT_EQ(parseCommandLine({"--follow", "2"}).choices.followed, FollowMode::deck2);
    EXPECT_EQ(parseCommandLine({"--follow=master"}).choices.followed, FollowMode::master);
    EXPECT_EQ(parseCommandLine({"--decks", "4", "--follow", "4"}).choices.followed,
              FollowMode::deck4);
}

TEST(CommandLine, RefusesUnknownValuesNamingTheAcceptedOnes) {
    const std::vector<QStringList> bad = {{"--software", "Rekordbox"},
                                          {"--software", "traktor3"},
                                          {"--software"},
                                          {"--decks", "0"},
                                          {"--decks", "5"},
                                          {"--decks", "two"},
                                          {"--decks", "02"},
                                          {"--decks=+3"},
                                          {"--decks"},
                                          {"--follow", "0"},
                                          {"--follow", "Master"},
                                          {"--follow", "5"},
                                          {"--follow"}};
    for (const QStringList& arguments : bad) {
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        ASSERT_TRUE(parsed.error) << arguments.join(' ').toStdString();
        const QString option = arguments.front();
        const QString accepted = option.startsWith("--software")
                                         ? "rekordbox, serato, virtualdj, traktor, djay, mixxx, "
                                           "djuced, other"
                                 : option.startsWith("--follow") ? "master, 1, 2, 3, 4"
                                                                 : "1, 2, 3, 4";
        EXPECT_TRUE(parsed.error->contains(accepted)) << parsed.error->toStdString();
    }
}

TEST(CommandLine, ProgramExitsWith2OnAnUnknownValue) {
    QProcess program;
    program.start(QStringLiteral(ZIX_SIDEKARE_PATH), {"--decks", "9"});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.contains("--decks")) << error.toStdString();
    EXPECT_TRUE(error.contains("1, 2, 3, 4")) << error.toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

}  // namespace
}  // namespace zix
