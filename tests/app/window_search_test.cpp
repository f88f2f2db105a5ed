// The repeated window search: a DJ application started late or relaunched is found again,
// a window that may still exist is never replaced, and searches neither pile up nor outlive
// the application object.
#include "tracking_fixture.h"

#include "app/panel/floating_panel.h"
#include "app/tracking/window_search_rules.h"
#include "capture/windows/window_calls.h"
#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"

#include <QLabel>

namespace zix {
namespace {

// Builds a 1000×500 window owned by the given process and application name, with an empty bundle
// identifier; callers reset the owner to make it ownerless.
CandidateWindow windowOf(quint32 id, qint32 pid, const QString& application) {
    CandidateWindow window;
    window.windowID = id;
    window.frame = QRectF(0, 0, 1000, 500);
    window.owningApplication = OwningApplication{pid, application, QString()};
    return window;
}

// The facts are searchRunning, busy and pinned, in that order. A running search or a busy capture
// job skips the firing; otherwise a pinned window is looked up and an unpinned panel lists
// candidates.
TEST(WindowSearchRules, WhatEachFiringDoes) {
    const struct {
        WindowSearchFacts facts;
        WindowSearchStep step;
    } cases[] = {
            {{false, false, false}, WindowSearchStep::listCandidates},
            {{false, false, true}, WindowSearchStep::lookUpPinned},
            {{true, false, false}, WindowSearchStep::skip},
            {{true, false, true}, WindowSearchStep::skip},
            {{false, true, false}, WindowSearchStep::skip},
            {{false, true, true}, WindowSearchStep::skip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.facts.searchRunning << c.facts.busy << c.facts.pinned);
        EXPECT_EQ(nextWindowSearchStep(c.facts), c.step);
    }
}

// For a named software the line names that software even when the lost application had another
// name; only the other-software mode names the lost application, and without one it uses the
// generic wording.
TEST(WindowSearchRules, TheWaitingLineNamesWhatItWaitsFor) {
    const struct {
        DJSoftware software;
        QString lostApplication;
        QString line;
    } cases[] = {
            {DJSoftware::mixxx, {}, "En attente de la fenêtre de Mixxx…"},
            {DJSoftware::mixxx, "Firefox", "En attente de la fenêtre de Mixxx…"},
            {DJSoftware::serato, {}, "En attente de la fenêtre de Serato DJ Pro / Lite…"},
            {DJSoftware::other, {}, "En attente de la fenêtre d’un autre logiciel…"},
            {DJSoftware::other, "Deckard", "En attente de la fenêtre de Deckard…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(waitingLine(c.software, c.lostApplication), c.line);
    }
}

// A listed window is shown whatever its process start. Unlisted, it is gone when its process has
// no start time now, or when the start differs from the one at pin time, as when the process
// number was reused (1000 then 2000). With the start unknown at pin time a running process keeps
// it hidden.
TEST(WindowSearchRules, APinnedWindowIsGoneOnlyWithItsProcess) {
    const struct {
        const char* name;
        bool listed;
        QString startedAtPin;
        std::optional<qint64> startedNow;
        PinnedWindowState state;
    } cases[] = {
            {"listed", true, "1000", 1000, PinnedWindowState::shown},
            {"listed, even after a relaunch", true, "1000", 2000, PinnedWindowState::shown},
            {"hidden, same process", false, "1000", 1000, PinnedWindowState::hidden},
            {"hidden, start unknown at pin", false, "", 1000, PinnedWindowState::hidden},
            {"process ended", false, "1000", std::nullopt, PinnedWindowState::gone},
            {"process ended, start unknown", false, "", std::nullopt, PinnedWindowState::gone},
            {"number reused by a new process", false, "1000", 2000, PinnedWindowState::gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pinnedWindowState(c.listed, c.startedAtPin, c.startedNow), c.state);
    }
}

// With no gone application, one candidate is picked whatever its owner and two give nothing. With
// a gone application, only its windows count and it must have exactly one; another application's
// window or an ownerless one never matches.
TEST(WindowSearchRules, OnlyASingleCandidateIsPicked) {
    const CandidateWindow mixxx = windowOf(1, 10, "Mixxx");
    const CandidateWindow mixxxTwo = windowOf(2, 10, "Mixxx");
    const CandidateWindow browser = windowOf(3, 20, "Firefox");
    CandidateWindow ownerless = windowOf(4, 0, "");
    ownerless.owningApplication.reset();
    const struct {
        const char* name;
        std::vector<CandidateWindow> candidates;
        std::optional<QString> gone;
        std::optional<quint32> picked;
    } cases[] = {
            {"none", {}, std::nullopt, std::nullopt},
            {"one", {browser}, std::nullopt, 3},
            {"two", {mixxx, browser}, std::nullopt, std::nullopt},
            {"the gone application's only window", {browser, mixxx}, "Mixxx", 1},
            {"another application never replaces it", {browser}, "Mixxx", std::nullopt},
            {"two of the gone application", {mixxx, browser, mixxxTwo}, "Mixxx", std::nullopt},
            {"an ownerless window is no match", {ownerless}, "Mixxx", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CandidateWindow> pick = automaticPick(c.candidates, c.gone);
        EXPECT_EQ(pick ? std::optional<quint32>(pick->windowID) : std::nullopt, c.picked);
    }
}

// Picks the DJ software when exactly one known DJ application shows exactly one window among all
// listed windows; other applications and ownerless windows are ignored, a name carrying an edition
// suffix still matches, and two DJ applications or two windows of one give nothing.
TEST(WindowSearchRules, TheOnlyWindowOfAKnownDJSoftwareIsTaken) {
    CandidateWindow rekordbox = windowOf(5, 30, "rekordbox");
    rekordbox.owningApplication->bundleIdentifier = "com.pioneerdj.rekordboxdj";
    CandidateWindow ownerless = windowOf(4, 0, "");
    ownerless.owningApplication.reset();
    const struct {
        const char* name;
        std::vector<CandidateWindow> windows;
        std::optional<DJSoftware> software;
        std::optional<quint32> window;
    } cases[] = {
            {"no window", {}, std::nullopt, std::nullopt},
            {"no DJ software", {windowOf(3, 20, "Firefox"), ownerless}, std::nullopt, std::nullopt},
            {"one beside other applications",
             {windowOf(3, 20, "Firefox"), windowOf(1, 10, "Mixxx"), ownerless},
             DJSoftware::mixxx,
             1},
            {"named by its version", {windowOf(6, 40, "Serato DJ Lite")}, DJSoftware::serato, 6},
            {"two DJ applications",
             {windowOf(1, 10, "Mixxx"), rekordbox},
             std::nullopt,
             std::nullopt},
            {"two windows of one",
             {windowOf(1, 10, "Mixxx"), windowOf(2, 10, "Mixxx")},
             std::nullopt,
             std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ShownSoftware> shown = onlyShownSoftware(c.windows);
        EXPECT_EQ(shown ? std::optional<DJSoftware>(shown->software) : std::nullopt, c.software);
        EXPECT_EQ(shown ? std::optional<quint32>(shown->window.windowID) : std::nullopt, c.window);
    }
}

class WindowSearchTest : public TrackingFixture {
protected:
    // Runs one firing of the repeated search to its end.
    void search() { QCoro::waitFor(app->searchWindowAgain()); }
    QString windowLine() const { return app->controls.windowLabel->text(); }

    // The Mixxx of the fixture quit and started again: new process, new window.
    void relaunchMixxx(qint32 pid = 5678, qint64 started = 1'600'000'900'000) {
        CandidateWindow again = mixxxWindow(90);
        again.owningApplication->processID = pid;
        windows.windows = {again};
        windows.images[90] = codedFrame();
        windows.launchTimes.erase(1234);
        windows.launchTimes[pid] = started;
    }
};

TEST_F(WindowSearchTest, AWindowThatAppearsLaterIsPinnedAndTracked) {
    app->page.catalog = catalog;
    app->page.catalogMatcher = CatalogMatcher(catalog);
    show(CalibrationAudit::automaticCandidates(2)[0], {{catalog[0], 5.0}, {catalog[1], 6.0}});
    windows.windows.clear();

    search();
    EXPECT_FALSE(app->tracking.selectedTarget.has_value());
    EXPECT_EQ(windowLine(), "En attente de la fenêtre de Mixxx…");

    windows.windows = {mixxxWindow()};
    search();
    EXPECT_EQ(app->tracking.windowID, 77u);
    EXPECT_EQ(windowLine(), "Mixxx · détecté automatiquement");
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_FALSE(app->tracking.windowSearch.running);
}

TEST_F(WindowSearchTest, ARelaunchedApplicationIsPinnedAgainWithItsStoredCalibration) {
    const DeckLayout stored = CalibrationAudit::automaticCandidates(2)[1];
    const struct {
        const char* name;
        bool trackingWasOn;
        qint32 newPid;
    } cases[] = {
            {"tracking on", true, 5678},
            {"tracking off", false, 5678},
            {"tracking on, process number reused", true, 1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CalibrationStore store(*settings);
        // Stores the calibration for the fixture's application and two decks, so the relaunched
        // window, having the same bundle identifier, gets these regions back.
        ASSERT_TRUE(store.write(calibrationKey(DJSoftware::mixxx, "org.mixxx.Mixxx", 2),
                                DJCalibration::fromFrames(stored, 2.0).toJson().value()));
        show(stored, {{catalog[0], 5.0}, {catalog[1], 6.0}});
        trackingOn(stored);
        app->tracking.enabled = c.trackingWasOn;
        search();
        // A search while the pinned window is shown leaves the pin alone.
        ASSERT_EQ(app->tracking.windowID, 77u) << "a shown window stays";

        relaunchMixxx(c.newPid);
        // The tick runs first so the loss of the window is noticed before the search, as it would
        // happen during a set.
        runTick();  // the tick notices the loss first, as in a set
        search();
        EXPECT_EQ(app->tracking.selectedTarget,
                  (DJWindowIdentity{90, c.newPid, "org.mixxx.Mixxx"}));
        // The decimal text of the relaunched process's launch time.
        EXPECT_EQ(app->tracking.selectedProcessStarted, "1600000900000");
        EXPECT_EQ(app->tracking.regions, stored);
        // The relaunch keeps tracking as it was: the profile runs again only if tracking was on,
        // which is also why tested decks are empty otherwise.
        EXPECT_EQ(app->tracking.enabled, c.trackingWasOn);
        const std::set<int> tested = c.trackingWasOn ? std::set<int>{1, 2} : std::set<int>{};
        EXPECT_EQ(app->tracking.testedDecks, tested);
        EXPECT_EQ(windowLine(), "Mixxx · détecté automatiquement");
        // The last journal entry, without its first " · " section: the profile's published line
        // when tracking was on, otherwise the line saying the window was found again.
        EXPECT_EQ(app->journal.diagnostics.back().section(" · ", 1),
                  c.trackingWasOn ? "reading · Mixxx détecté · platine(s) 1, 2 reconnue(s) · suivi "
                                    "automatique actif."
                                  : "Fenêtre DJ retrouvée · Mixxx");
        if (c.trackingWasOn) {
            // One more capture by the next tick shows it reads the new window, and its published
            // state is not unavailable.
            const int captures = hooked.captures;
            runTick();
            EXPECT_EQ(hooked.captures, captures + 1) << "the tick reads the new window";
            EXPECT_NE(lastPublished().section(" · ", 0, 0), "unavailable");
        }
    }
}

// No calibration is stored, so only the regions carried over from the lost window can give these
// decks back; the expectations show they are reused and both decks confirmed.
TEST_F(WindowSearchTest, WithoutAStoredCalibrationTheLostWindowsRegionsComeFirst) {
    // A layout of the DJ's own, none of the automatic ones: only the carried-over regions
    // can find the decks again.
    const DeckLayout found = {{0.04, 0.52, 0.42, 0.33}, {0.54, 0.52, 0.42, 0.33}};
    show(found, {{catalog[0], 5.0}, {catalog[1], 6.0}});
    trackingOn(found);
    relaunchMixxx();
    search();
    EXPECT_EQ(app->tracking.windowID, 90u);
    EXPECT_EQ(app->tracking.regions, found);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
}

TEST_F(WindowSearchTest, AWindowChosenByHandIsKeptWhileItMayExist) {
    windows.windows = {mixxxWindow(77), mixxxWindow(78)};
    windows.images[78] = codedFrame();
    // Item 1 in ID order is #78, so the hand-chosen window is the second one.
    dialogs.alertAnswers.push_back(AlertAnswer{0, {}, 1});
    QCoro::waitFor(app->chooseWindow());
    ASSERT_EQ(app->tracking.windowID, 78u);

    // Several windows, the chosen one shown: nothing changes, however often.
    for (int firing = 0; firing < 3; ++firing) {
        search();
    }
    EXPECT_EQ(app->tracking.windowID, 78u);
    EXPECT_EQ(windowLine(), "Mixxx · détecté automatiquement");

    // Minimised: only #77 is listed, but Mixxx still runs, so #78 may come back.
    windows.windows = {mixxxWindow(77)};
    search();
    search();
    EXPECT_EQ(app->tracking.windowID, 78u);
    EXPECT_EQ(windowLine(), "En attente de la fenêtre de Mixxx…");

    windows.windows = {mixxxWindow(77), mixxxWindow(78)};
    search();
    EXPECT_EQ(app->tracking.windowID, 78u);
    EXPECT_EQ(windowLine(), "Mixxx · détecté automatiquement");
}

TEST_F(WindowSearchTest, TheTickThatCapturesAReturningWindowNamesItAgain) {
    const DeckLayout layout = CalibrationAudit::automaticCandidates(2)[0];
    show(layout, {{catalog[0], 5.0}, {catalog[1], 6.0}});
    trackingOn(layout);
    windows.windows.clear();
    search();
    ASSERT_EQ(windowLine(), "En attente de la fenêtre de Mixxx…");

    // Back between two searches: no need to wait for the next one.
    windows.windows = {mixxxWindow()};
    runTick();
    EXPECT_EQ(windowLine(), "Mixxx · détecté automatiquement");
}

TEST_F(WindowSearchTest, AnotherApplicationNeverTakesTheLostWindowsPlace) {
    // In the other-software mode the waiting line names the lost application, per the waiting-line
    // rules above.
    app->preselect(DJSoftware::other, 2);
    trackingOn(CalibrationAudit::automaticCandidates(2)[0]);
    windows.windows = {windowOf(60, 999, "Firefox")};
    // Removing 1234's launch time makes the pinned process ended, yet a window of another
    // application never replaces it.
    windows.launchTimes.erase(1234);
    windows.launchTimes[999] = 1;

    search();
    search();
    EXPECT_EQ(app->tracking.windowID, 77u);
    EXPECT_EQ(windowLine(), "En attente de la fenêtre de Mixxx…");

    relaunchMixxx();
    // After the relaunch the lost application shows exactly one window, #90, so it is picked
    // despite the other application's window.
    windows.windows.push_back(windowOf(60, 999, "Firefox"));
    search();
    EXPECT_EQ(app->tracking.windowID, 90u);
}

TEST_F(WindowSearchTest, SeveralWindowsAreAnnouncedOncePerChange) {
    windows.windows = {mixxxWindow(77), mixxxWindow(78)};
    const QString several =
            "Plusieurs fenêtres Mixxx sont ouvertes. Cliquez Détecter le logiciel pour choisir "
            "la bonne.";
    search();
    EXPECT_EQ(app->controls.statusLabel->text(), several);
    // Overwriting the status shows whether the next search repeats the announcement; it does not
    // while the set of windows is the same.
    app->controls.statusLabel->setText("Autre message");
    search();
    EXPECT_EQ(app->controls.statusLabel->text(), "Autre message") << "not repeated";
    // A third window changes the set, so the announcement comes again, still without a pin or an
    // alert.
    windows.windows.push_back(mixxxWindow(79));
    search();
    EXPECT_EQ(app->controls.statusLabel->text(), several);
    EXPECT_FALSE(app->tracking.selectedTarget.has_value());
    EXPECT_TRUE(dialogs.alerts.empty());
}

// A window source whose listing waits, on its own thread, until the test lets it go.
class SlowWindowSource final : public WindowSource {
public:
    // One thread in the pool, so listings run one at a time away from the test's thread.
    explicit SlowWindowSource(FakeWindowSource& inner) : inner_(inner) {
        thread_.setMaxThreadCount(1);
    }
    ~SlowWindowSource() override {
        // Releases many permits so any listing still blocked returns; without this waitForDone
        // would wait forever.
        gate_.release(1000);
        thread_.waitForDone();
    }
    Result<std::vector<CandidateWindow>> shareableWindows() override {
        // Counted before blocking, so the test sees a listing has started even while it waits;
        // each letGo releases one listing.
        ++listings;
        gate_.acquire();
        return inner_.shareableWindows();
    }
    void letGo() { gate_.release(); }
    qint32 ownProcessID() const override { return inner_.ownProcessID(); }
    std::optional<qint64> launchTimeMs(qint32 pid) override { return inner_.launchTimeMs(pid); }
    // Access is always granted here, so no permission prompt interferes with the search.
    bool accessGranted() override { return true; }
    void requestAccess() override {}
    Result<QImage> capture(quint32 id, int width, int height) override {
        return inner_.capture(id, width, height);
    }
    QThreadPool* callThread() override { return &thread_; }
    std::atomic<int> listings{0};

private:
    FakeWindowSource& inner_;
    QSemaphore gate_;
    QThreadPool thread_;
};

TEST_F(WindowSearchTest, SearchesDoNotPileUpAndEndWithTheApplicationObject) {
    SlowWindowSource slow(windows);
    Platform platform;
    platform.windows = &slow;
    platform.dialogs = &dialogs;
    platform.settings = settings.get();
    // A separate app on the slow source, sharing the fixture's dialogs and settings; the
    // unique_ptr lets the test destroy it while a listing is blocked.
    auto searching = std::make_unique<BridgeApp>(std::move(platform));
    searching->buildPanel();
    searching->preselect(DJSoftware::mixxx, 2);
    // No window is listed, so the first search ends on the waiting line.
    windows.windows.clear();

    // Firings while a listing waits start nothing more.
    searching->searchWindowAgain();
    for (int firing = 0; firing < 5; ++firing) {
        // These firings come while the first listing is blocked, so each is skipped and the
        // listing count stays one.
        searching->searchWindowAgain();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.listings == 1; }, 2000));
    // A short pause gives any extra listing time to appear before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(slow.listings, 1);
    slow.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !searching->tracking.windowSearch.running; }, 2000));
    EXPECT_EQ(searching->controls.windowLabel->text(), "En attente de la fenêtre de Mixxx…");

    // The next firing searches again.
    searching->searchWindowAgain();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.listings == 2; }, 2000));

    // The object goes while a listing waits: the search ends quietly when it answers.
    searching.reset();
    windows.windows = {mixxxWindow()};
    slow.letGo();
    QTest::qWait(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(slow.listings, 2);
}

// A panel restarted mid-set on its default software while another DJ software plays.
class LaunchChoiceTest : public WindowSearchTest {
protected:
    static CandidateWindow rekordboxWindow() {
        // Window #88 of another DJ application, recognised by its bundle identifier rather than by
        // name.
        CandidateWindow window = windowOf(88, 4321, "rekordbox");
        window.owningApplication->bundleIdentifier = "com.pioneerdj.rekordboxdj";
        return window;
    }
    QString softwareMenu() const { return app->controls.softwarePicker->currentText(); }
};

TEST_F(LaunchChoiceTest, TheOnlyDJSoftwareShowingAWindowIsChosenAndTracked) {
    // A different software is preselected than the only one showing a window, so the launch choice
    // must switch to the fixture's application.
    app->preselect(DJSoftware::rekordbox, 2);
    selectFollowMode(FollowMode::deck2);
    // Gives process 1234 a launch time so the pinned window's process reads as running.
    windows.launchTimes[1234] = 1'600'000'000'000;
    app->launch();
    app->controls.panel->hide();
    // The launch choice runs asynchronously, so the test waits, up to ten seconds, for tracking to
    // start.
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->tracking.enabled; }, 10000));

    EXPECT_EQ(app->setup.software, DJSoftware::mixxx);
    EXPECT_EQ(softwareMenu(), "Mixxx");
    EXPECT_EQ(app->tracking.windowID, 77u);
    EXPECT_EQ(windowLine(), "Mixxx · détecté automatiquement");
    // Switching software keeps the followed deck that was selected before launch.
    EXPECT_EQ(app->followMode(), FollowMode::deck2) << "the followed deck is kept";
    const auto& journal = app->journal.diagnostics;
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const QString& line) {
        return line.endsWith("Mixxx ouvert au lancement, choisi à la place de Rekordbox.");
    }));
}

TEST_F(LaunchChoiceTest, OnlyAtLaunchAndOnlyWhenTheChosenSoftwareShowsNothing) {
    const struct {
        const char* name;
        std::vector<CandidateWindow> shown;
        bool atLaunch;
        DJSoftware software;
        std::optional<quint32> pinned;
    } cases[] = {
            {"the chosen software shows its window",
             {mixxxWindow(), rekordboxWindow()},
             true,
             DJSoftware::rekordbox,
             88},
            {"two DJ applications",
             {mixxxWindow(), windowOf(6, 40, "Serato DJ Pro")},
             true,
             DJSoftware::rekordbox,
             std::nullopt},
            {"no DJ application",
             {windowOf(3, 20, "Firefox")},
             true,
             DJSoftware::rekordbox,
             std::nullopt},
            {"later than launch", {mixxxWindow()}, false, DJSoftware::rekordbox, std::nullopt},
            {"at launch", {mixxxWindow()}, true, DJSoftware::mixxx, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        app->preselect(DJSoftware::rekordbox, 2);
        windows.windows = c.shown;
        // An image for #88 is always present, so the case where the selected software's window is
        // pinned can capture it.
        windows.images[88] = codedFrame();
        // launchChoicePending marks the first choice after launch; when false the switch never
        // happens.
        app->tracking.launchChoicePending = c.atLaunch;
        QCoro::waitFor(app->autoChooseWindow());
        EXPECT_EQ(app->setup.software, c.software);
        EXPECT_EQ(app->tracking.windowID, c.pinned);
        EXPECT_EQ(app->tracking.enabled, c.pinned.has_value());
    }
}

TEST_F(LaunchChoiceTest, TheDJsOwnSoftwareChoiceIsKept) {
    // Picked in the menu before the first window choice ran: the DJ's choice stands.
    app->preselect(DJSoftware::mixxx, 2);
    app->launch();
    app->controls.panel->hide();
    const auto& cases = allSoftware();
    // The picker follows the order of allSoftware(), so the index comes from the position of the
    // wanted software there.
    app->controls.softwarePicker->setCurrentIndex(static_cast<int>(
            std::find(cases.begin(), cases.end(), DJSoftware::rekordbox) - cases.begin()));
    app->softwareChanged();
    QCoro::waitFor(app->autoChooseWindow());
    // Waits past the launch's own window choice, so a late switch would have shown up by now.
    QTest::qWait(1200);  // past the launch's own window choice
    EXPECT_EQ(app->setup.software, DJSoftware::rekordbox);
    EXPECT_FALSE(app->tracking.selectedTarget.has_value());
}

}  // namespace
}  // namespace zix
