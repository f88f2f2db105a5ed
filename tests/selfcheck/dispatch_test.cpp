#include "selfcheck/groups/self_check_command.h"

#include <gtest/gtest.h>

#include <optional>

namespace zix {
namespace {

using Kind = SelfCheckRequest::Kind;

struct DispatchCase {
    const char* what;
    QStringList arguments;
    std::optional<SelfCheckRequest> expected;
};

SelfCheckRequest screenshot(const char* path) {
    return SelfCheckRequest{Kind::screenshot, QString::fromUtf8(path)};
}

TEST(SelfCheckDispatch, SwitchesByPrecedenceAndWholeArgument) {
    const SelfCheckRequest core{Kind::core, {}};
    const SelfCheckRequest full{Kind::full, {}};
    const std::vector<DispatchCase> cases = {
            {"no argument", {}, std::nullopt},
            {"panel options only", {"--software", "mixxx", "--decks", "4"}, std::nullopt},
            {"core", {"--core-self-test"}, core},
            {"full", {"--self-test"}, full},
            {"core looked for first", {"--self-test", "--core-self-test"}, core},
            {"core after a screenshot",
             {"--test-rekordbox-screenshot", "deck.png", "--core-self-test"},
             core},
            {"full before the screenshot",
             {"--test-rekordbox-screenshot", "a.png", "--self-test"},
             full},
            {"self-test taken as the screenshot's path is still found first",
             {"--test-rekordbox-screenshot", "--self-test"},
             full},
            {"screenshot with a path",
             {"--test-rekordbox-screenshot", "/tmp/my deck.png"},
             screenshot("/tmp/my deck.png")},
            {"screenshot after other options",
             {"--decks", "2", "--test-rekordbox-screenshot", "deck.png"},
             screenshot("deck.png")},
            {"whatever follows the switch is the path",
             {"--test-rekordbox-screenshot", "--decks", "2"},
             screenshot("--decks")},
            {"screenshot switch last starts the panel",
             {"--decks", "2", "--test-rekordbox-screenshot"},
             std::nullopt},
            {"screenshot switch alone starts the panel",
             {"--test-rekordbox-screenshot"},
             std::nullopt},
            {"prefix or suffix is no switch",
             {"--self-test=1", "-self-test", "--core-self-tests", "--self", "self-test"},
             std::nullopt},
            {"case matters", {"--SELF-TEST", "--Core-Self-Test"}, std::nullopt},
            {"screenshot with a value joined by =",
             {"--test-rekordbox-screenshot=deck.png"},
             std::nullopt},
    };
    for (const DispatchCase& each : cases) {
        EXPECT_EQ(selfCheckRequest(each.arguments), each.expected) << each.what;
    }
}

TEST(SelfCheckDispatch, OrdinaryStartRunsNothing) {
    EXPECT_EQ(runSelfCheckCommand({"--decks", "2", "--test-rekordbox-screenshot"}), std::nullopt);
    EXPECT_EQ(runSelfCheckCommand({}), std::nullopt);
}

}  // namespace
}  // namespace zix
