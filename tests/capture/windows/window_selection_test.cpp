/*
 * Tests the rules for choosing and re-finding a window to capture. qualifies needs a frame
 * strictly wider than 250 and taller than 150 points, layer 0, and an owning application.
 * applicationID prefers the bundle identifier and otherwise falls back to "process:<pid>".
 * matchingWindows drops the caller's own process, non-qualifying windows and ownerless windows,
 * then orders the rest by application name in code-point order and by window id. selectedWindow
 * re-lists windows once and fails in the "DJWindow" domain: code 1 when the target is missing or
 * no longer fits, code 2 when its process was relaunched or is gone.
 */
#include "capture/windows/window_selection.h"

#include "fake_window_source.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

using testing::FakeWindowSource;
using testing::window;

// Reduces results to window ids so whole orderings compare as one vector.
std::vector<quint32> idsOf(const std::vector<CandidateWindow>& windows) {
    std::vector<quint32> ids;
    for (const CandidateWindow& w : windows) {
        ids.push_back(w.windowID);
    }
    return ids;
}

// The boundary cases show both limits are strict, with 250 × 600 and 800 × 150 refused. Position
// does not matter: a frame at negative coordinates qualifies.
TEST(Qualifies, SizeLayerAndOwner) {
    struct Case {
        QRectF frame;
        int layer;
        bool owned;
        bool expected;
    } cases[] = {
            {{0, 0, 251, 151}, 0, true, true},
            {{0, 0, 250, 600}, 0, true, false},     // exactly 250 wide
            {{0, 0, 800, 150}, 0, true, false},     // exactly 150 high
            {{0, 0, 250.5, 150.5}, 0, true, true},  // strictly larger, fractional points
            {{-500, -300, 800, 600}, 0, true, true},
            {{0, 0, 800, 600}, 3, true, false},  // floating panel
            {{0, 0, 800, 600}, 0, false, false},
    };
    for (const Case& c : cases) {
        CandidateWindow w = window(1, QStringLiteral("App"), 7, {}, c.frame, c.layer);
        if (!c.owned) {
            w.owningApplication.reset();
        }
        EXPECT_EQ(qualifies(w), c.expected)
                << c.frame.width() << "x" << c.frame.height() << " layer " << c.layer;
    }
}

TEST(ApplicationID, BundleOrProcess) {
    EXPECT_EQ(applicationID({4242, QStringLiteral("Mixxx"), QStringLiteral("org.mixxx.Mixxx")}),
              QStringLiteral("org.mixxx.Mixxx"));
    EXPECT_EQ(applicationID({4242, QStringLiteral("Mixxx"), {}}), QStringLiteral("process:4242"));
    const auto identity = windowIdentity(window(77, QStringLiteral("djay"), 31));
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, (DJWindowIdentity{77, 31, QStringLiteral("process:31")}));
    CandidateWindow orphan = window(78, QStringLiteral("x"), 1);
    orphan.owningApplication.reset();
    EXPECT_FALSE(windowIdentity(orphan));
}

// Expected order: 20 and 30 ("Alpha", ordered by id although listed 30 first), then 12 "Zeta"
// before 40 "beta" because capitals come before lower case by code point, then "Éclair", then the
// two names beyond ASCII in the order the list's comment gives. Dropped: 8 (own pid 100), 7
// (exactly 250 × 150), 6 (layer 20), and 3 (no owner).
TEST(MatchingWindows, KeepsQualifyingWindowsOfOtherProcessesInCodePointOrder) {
    FakeWindowSource source;
    source.ownPID = 100;
    source.windows = {
            window(40, QStringLiteral("beta"), 5),
            window(12, QStringLiteral("Zeta"), 6),
            window(30, QStringLiteral("Alpha"), 7),
            window(20, QStringLiteral("Alpha"), 7),
            window(9, QStringLiteral("Éclair"), 8),  // U+00C9 comes after every ASCII letter
            window(8, QStringLiteral("Own panel"), 100),
            window(7, QStringLiteral("Tiny"), 9, {}, {0, 0, 250, 150}),
            window(6, QStringLiteral("Dock"), 10, {}, {0, 0, 1920, 40}, 20),
            // Beyond the basic plane: U+1F3B5 sorts after U+FF21, although its first
            // UTF-16 unit (0xD83C) is smaller.
            window(5, QString::fromUtf8("\xf0\x9f\x8e\xb5 Mix"), 11),
            window(4, QString::fromUtf8("\xef\xbc\xa1 App"), 12),
    };
    CandidateWindow ownerless = window(3, QStringLiteral("Ghost"), 13);
    ownerless.owningApplication.reset();
    source.windows.push_back(ownerless);

    const auto matching = matchingWindows(source, DJSoftware::other);
    ASSERT_TRUE(matching.ok());
    EXPECT_EQ(idsOf(matching.value()), (std::vector<quint32>{20, 30, 12, 40, 9, 4, 5}));
}

// The first filter keeps only the window whose name matches exactly, not the one with a version
// appended or the browser. The second finds window 4 by its bundle identifier alone, since its
// name says nothing.
TEST(MatchingWindows, OnlyTheSoftwaresApplications) {
    FakeWindowSource source;
    source.windows = {
            window(1, QStringLiteral("Mixxx"), 5), window(2, QStringLiteral("Mixxx 2.4"), 6),
            window(3, QStringLiteral("Firefox"), 7),
            window(4, QStringLiteral("Anything"), 8, QStringLiteral("com.pioneerdj.rekordboxdj"))};
    const auto mixxx = matchingWindows(source, DJSoftware::mixxx);
    ASSERT_TRUE(mixxx.ok());
    EXPECT_EQ(idsOf(mixxx.value()), std::vector<quint32>{1});
    const auto rekordbox = matchingWindows(source, DJSoftware::rekordbox);
    ASSERT_TRUE(rekordbox.ok());
    EXPECT_EQ(idsOf(rekordbox.value()), std::vector<quint32>{4});
}

// The source's error comes back unchanged rather than as an empty list.
TEST(MatchingWindows, ListingFailureIsPassedOn) {
    FakeWindowSource source;
    source.listingFailure = ErrorValue{QStringLiteral("X11"), 1, QStringLiteral("pas d’affichage")};
    const auto matching = matchingWindows(source, DJSoftware::other);
    ASSERT_FALSE(matching.ok());
    EXPECT_EQ(matching.error(), *source.listingFailure);
}

// Two windows of process 500 share the bundle "Mixxx", which is also the target's application id.
// SetUp records the launch-time text once, as a caller would when pinning window 11.
class SelectedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        source.windows = {window(10, QStringLiteral("Mixxx"), 500, QStringLiteral("Mixxx")),
                          window(11, QStringLiteral("Mixxx"), 500, QStringLiteral("Mixxx"))};
        source.launchTimes.insert(500, 1'700'000'000'123);
        started = processStartedText(source, 500);
    }
    FakeWindowSource source;
    DJWindowIdentity target{11, 500, QStringLiteral("Mixxx")};
    QString started;
};

// The launch-time text is the millisecond launch time written in decimal. Finding the window takes
// a single listing.
TEST_F(SelectedWindowTest, FindsThePinnedWindowAgain) {
    EXPECT_EQ(started, QStringLiteral("1700000000123"));
    const auto found = selectedWindow(source, target, started);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value().windowID, 11u);
    EXPECT_EQ(source.listings, 1);
}

// Code 2 covers both a different launch time and no launch time at all. An empty recorded text
// skips the comparison, so the same window is found.
TEST_F(SelectedWindowTest, RelaunchedApplicationFailsEvenWithTheSameNumbers) {
    // Same process id and window number, later launch: another process.
    source.launchTimes[500] = 1'700'000'050'000;
    const auto relaunched = selectedWindow(source, target, started);
    ASSERT_FALSE(relaunched.ok());
    EXPECT_EQ(relaunched.error().domain, QStringLiteral("DJWindow"));
    EXPECT_EQ(relaunched.error().code, 2);
    EXPECT_FALSE(relaunched.error().description.isEmpty());

    source.launchTimes.remove(500);  // the process is gone
    const auto gone = selectedWindow(source, target, started);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, 2);

    // Without a recorded launch time there is nothing to compare.
    EXPECT_TRUE(selectedWindow(source, target, QString()).ok());
}

// Each case mutates a copy of the fixture's source, so one case cannot affect the next. Clearing
// the bundle identifier makes applicationID fall back to "process:500", which no longer equals the
// target's "Mixxx".
TEST_F(SelectedWindowTest, MissingOrNoLongerQualifyingWindowFailsWithCode1) {
    const struct {
        const char* label;
        std::function<void(std::vector<CandidateWindow>&)> change;
    } cases[] = {
            {"closed", [](auto& w) { w.pop_back(); }},
            {"shrunk", [](auto& w) { w.back().frame = QRectF(0, 0, 250, 400); }},
            {"floating", [](auto& w) { w.back().windowLayer = 3; }},
            {"other application id",
             [](auto& w) { w.back().owningApplication->bundleIdentifier.clear(); }},
    };
    for (const auto& c : cases) {
        FakeWindowSource changed = source;
        c.change(changed.windows);
        const auto result = selectedWindow(changed, target, started);
        ASSERT_FALSE(result.ok()) << c.label;
        EXPECT_EQ(result.error().domain, QStringLiteral("DJWindow")) << c.label;
        EXPECT_EQ(result.error().code, 1) << c.label;
    }
}

// Error code 2 here is the source's own error, not selectedWindow's relaunch code, and it must be
// passed through unchanged.
TEST_F(SelectedWindowTest, ListingFailureIsPassedOn) {
    source.listingFailure = ErrorValue{QStringLiteral("X11"), 2, QStringLiteral("perdue")};
    const auto result = selectedWindow(source, target, started);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), *source.listingFailure);
}

}  // namespace
}  // namespace zix
