#include "tracking_fixture.h"

#include "app/calibration/calibration_window.h"
#include "app/page/page_events.h"

#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"

#include <QJsonDocument>

namespace zix {
namespace {

using AutoProfileTest = TrackingFixture;

const QString kIncomplete =
        "unavailable · Détection automatique incomplète. Ouvrez Réglages → "
        "Réglage manuel uniquement si votre disposition est personnalisée.";

// Decks ready on each layout: the recogniser shows a catalog track with a counter on the
// listed decks of each layout and nothing elsewhere, the whole window included (its reading
// missed every deck): the candidates are then read region by region, one after the other.
struct ReadyScene {
    std::vector<std::pair<DeckLayout, std::set<int>>> ready;
};

std::function<std::vector<TextObservation>(const Rect&)> answering(
        const ReadyScene& scene, const std::vector<CatalogTrack>& catalog) {
    return [scene, catalog](const Rect& region) {
        for (const auto& [layout, decks] : scene.ready) {
            const int deck = deckOf(region, layout);
            if (deck != 0 && decks.count(deck)) {
                return deckLines(catalog[static_cast<size_t>(deck) % catalog.size()], 42.0);
            }
        }
        return std::vector<TextObservation>{};
    };
}

class AutoProfile : public AutoProfileTest {
protected:
    void pinWithCatalog(int decks) {
        app->preselect(DJSoftware::mixxx, decks);
        app->activateWindow(mixxxWindow());
        app->page.catalog = catalog;
        app->page.catalogMatcher = CatalogMatcher(catalog);
    }
    void scene(const ReadyScene& ready) {
        const std::lock_guard lock(script.mutex);
        script.answer = answering(ready, catalog);
    }
    void runProfile(bool force) { QCoro::waitFor(app->configureAutomatically(force)); }
};

TEST_F(AutoProfile, FollowedDeckAloneBeatsThreeOtherDecks) {
    pinWithCatalog(4);
    selectFollowMode(FollowMode::deck1);
    const auto candidates = CalibrationAudit::automaticCandidates(4);
    const DeckLayout& A = candidates[0];
    const DeckLayout& B = candidates[1];
    // The current regions (band B) come first and show decks 2, 3 and 4 (score 3); band A
    // then shows deck 1 only (score 11), and deck 1 being followed ends the search there.
    app->tracking.regions = B;
    scene({{{B, {2, 3, 4}}, {A, {1}}}});
    const quint64 generation = app->tracking.generation;

    runProfile(true);

    EXPECT_EQ(app->tracking.regions, A);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1}));
    // The whole window once (it shows nothing), then B and A region by region, four decks
    // each; then the early stop.
    EXPECT_EQ(script.calls.load(), 9);
    EXPECT_DOUBLE_EQ(app->tracking.calibratedAspect, 2.0);
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 1 reconnue(s) · suivi "
              "automatique actif.");
}

TEST_F(AutoProfile, WithoutTheFollowedDeckEveryCandidateIsReadAndTheEarliestBestWins) {
    pinWithCatalog(4);
    const auto candidates = CalibrationAudit::automaticCandidates(4);
    selectFollowMode(FollowMode::deck4);  // never ready
    scene({{{candidates[0], {1}},
            {candidates[1], {1, 2}},
            {candidates[2], {2, 3}},
            {candidates[3], {3}}}});
    runProfile(true);
    EXPECT_EQ(script.calls.load(), 17);  // the whole window, then four candidates of four decks
    EXPECT_EQ(app->tracking.regions, candidates[1]);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 1, 2 reconnue(s) · suivi "
              "automatique actif.");
}

TEST_F(AutoProfile, MasterReadsEveryCandidateAndCountsReadyDecks) {
    app->preselect(DJSoftware::rekordbox, 2);
    windows.windows[0].owningApplication = OwningApplication{
            1234, QStringLiteral("rekordbox"), QStringLiteral("com.pioneerdj.rekordboxdj")};
    app->activateWindow(windows.windows[0]);
    app->page.catalog = catalog;
    app->page.catalogMatcher = CatalogMatcher(catalog);
    app->controls.modePicker->setCurrentIndex(0);
    ASSERT_EQ(app->followMode(), FollowMode::master);
    const auto candidates = CalibrationAudit::automaticCandidates(2);
    scene({{{candidates[0], {2}}, {candidates[2], {1, 2}}, {candidates[3], {1, 2}}}});
    runProfile(true);
    EXPECT_EQ(script.calls.load(), 9);  // the whole window once, four candidates of two decks
    EXPECT_EQ(app->tracking.regions, candidates[2]);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
}

// Four decks drawn where only band C's regions hold them whole: bands A and B and the presets
// cut every deck's lines.
WindowScene fourDecksInBandC(const std::vector<CatalogTrack>& tracks) {
    WindowScene scene;
    const double lefts[] = {100, 1100, 100, 1100};
    const double tops[] = {265, 265, 632, 632};
    for (size_t deck = 0; deck < 4; ++deck) {
        for (const TextObservation& shown : deckAt(tracks[deck], lefts[deck], tops[deck])) {
            scene.lines.push_back(shown);
        }
    }
    return scene;
}

class AutoProfileFromTheWindow : public AutoProfile {
protected:
    void pinWithFourTracks() {
        app->preselect(DJSoftware::mixxx, 4);
        app->activateWindow(mixxxWindow());
        app->page.catalog = fourTracks;
        app->page.catalogMatcher = CatalogMatcher(fourTracks);
    }
    const std::vector<CatalogTrack> fourTracks = {
            catalog[0],
            catalog[1],
            {QStringLiteral("t3"), QStringLiteral("Papaoutai"), QStringLiteral("Stromae")},
            {QStringLiteral("t4"), QStringLiteral("La Bohème"),
             QStringLiteral("Charles Aznavour")}};
};

TEST_F(AutoProfileFromTheWindow, OneWholeWindowReadingServesEveryCandidate) {
    pinWithFourTracks();
    selectFollowMode(FollowMode::deck4);
    const auto candidates = CalibrationAudit::automaticCandidates(4);
    showWindow(fourDecksInBandC(fourTracks));

    runProfile(true);

    // The whole window once; bands A and B read nothing from its lines and band C every
    // deck; band C's regions read once to confirm it. (Region by region, bands A, B and C
    // and the window took 13 readings.)
    EXPECT_EQ(script.calls.load(), 5);
    EXPECT_EQ(app->tracking.regions, candidates[2]);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2, 3, 4}));
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 1, 2, 3, 4 reconnue(s) · suivi "
              "automatique actif.");

    // The same window read region by region, every candidate in turn, installs the same.
    app->tracking.profileReadsWindowOnce = false;
    app->tracking.regions.clear();
    app->tracking.testedDecks.clear();
    script.calls = 0;
    runProfile(true);
    EXPECT_EQ(script.calls.load(), 13);
    EXPECT_EQ(app->tracking.regions, candidates[2]);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(AutoProfileFromTheWindow, WhatTheRegionsDoNotConfirmIsReadRegionByRegion) {
    // Deck 4's counter reads over the whole window but in no crop (faint text at another
    // scale): the window's lines promise deck 4 on band C, its regions do not confirm it.
    pinWithFourTracks();
    selectFollowMode(FollowMode::deck4);
    const auto candidates = CalibrationAudit::automaticCandidates(4);
    WindowScene scene = fourDecksInBandC(fourTracks);
    const Rect deck4Counter = scene.lines.back().box;
    scene.missedInCrops = [deck4Counter](const TextObservation& shown) {
        return shown.box == deck4Counter;
    };
    showWindow(scene);

    runProfile(true);

    // The window; band C's regions (not confirmed); then region by region bands A and B, band
    // C without reading it again, the presets, and the regions the window's content places.
    EXPECT_EQ(script.calls.load(), 1 + 4 + 4 + 4 + 4 + 4);
    // What the regions read, not what the window promised.
    EXPECT_EQ(app->tracking.regions, candidates[2]);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 1, 2, 3 reconnue(s) · suivi "
              "automatique actif.");
}

TEST_F(AutoProfileFromTheWindow, TheFollowedDeckDecidesWhatMustBeConfirmed) {
    // Deck 4's counter again reads in no crop. Following deck 1, band C's regions confirm
    // deck 1 and are installed with what they read; following the playing deck or MASTER,
    // every deck the window's lines found ready must be confirmed. With the playing deck,
    // deck 4 shows a track and stays unread: the regions the window's content places are
    // tried too.
    const struct {
        const char* name;
        FollowMode followed;
        int calls;
    } cases[] = {
            {"deck 1", FollowMode::deck1, 1 + 4},
            {"the playing deck", FollowMode::playing, 1 + 4 + 4 + 4 + 4 + 4},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TearDown();
        SetUp();
        pinWithFourTracks();
        selectFollowMode(entry.followed);
        WindowScene scene = fourDecksInBandC(fourTracks);
        const Rect deck4Counter = scene.lines.back().box;
        scene.missedInCrops = [deck4Counter](const TextObservation& shown) {
            return shown.box == deck4Counter;
        };
        showWindow(scene);
        runProfile(true);
        EXPECT_EQ(script.calls.load(), entry.calls);
        EXPECT_EQ(app->tracking.regions, CalibrationAudit::automaticCandidates(4)[2]);
        EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2, 3}));
    }
}

TEST_F(AutoProfileFromTheWindow, ThePlayingDeckAimsAtEveryDeckThatShowsATrack) {
    // Decks 1 and 2 drawn at the top of the window, above every candidate region; decks 3
    // and 4 where band C holds them. Band C reads decks 3 and 4; following the playing deck,
    // decks 1 and 2 show tracks too and may be the ones that play: the regions the window's
    // content places read all four. Following deck 3, band C is enough.
    const struct {
        const char* name;
        FollowMode followed;
        std::set<int> tested;
    } cases[] = {
            {"the playing deck", FollowMode::playing, {1, 2, 3, 4}},
            {"deck 3", FollowMode::deck3, {3, 4}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TearDown();
        SetUp();
        settings->clear();
        pinWithFourTracks();
        selectFollowMode(entry.followed);
        WindowScene scene;
        const double lefts[] = {100, 1100, 100, 1100};
        const double tops[] = {20, 20, 632, 632};
        for (size_t deck = 0; deck < 4; ++deck) {
            for (const TextObservation& shown : deckAt(fourTracks[deck], lefts[deck], tops[deck])) {
                scene.lines.push_back(shown);
            }
        }
        showWindow(scene);
        runProfile(true);
        EXPECT_EQ(app->tracking.testedDecks, entry.tested);
        EXPECT_TRUE(app->tracking.enabled);
    }
}

TEST_F(AutoProfileFromTheWindow, WithoutTheFollowedDeckOnlyAForcedRunReadsEveryCandidate) {
    // Deck 2 alone, drawn from the top of the window down to its counter low on the right:
    // only band C's regions hold all of it. Deck 1, followed, shows nothing.
    const WindowScene scene{{frameLine(catalog[1].title, 1100, 35, 400, 25),
                             frameLine(catalog[1].artist, 1100, 80, 250, 25),
                             frameLine("00:42.0", 1100, 365, 150, 25)}};
    const struct {
        const char* name;
        bool forced;
        int calls;
    } cases[] = {
            // The window, then band C's regions, which confirm deck 2.
            {"unforced", false, 1 + 2},
            // The window, then the four candidates region by region.
            {"forced", true, 1 + 2 + 2 + 2 + 2},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TearDown();
        SetUp();
        pinWithCatalog(2);
        selectFollowMode(FollowMode::deck1);
        app->tracking.lastAutomaticProfileAt = uptime - 8;
        showWindow(scene);
        runProfile(entry.forced);
        EXPECT_EQ(script.calls.load(), entry.calls);
        EXPECT_EQ(app->tracking.regions, CalibrationAudit::automaticCandidates(2)[2]);
        EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{2}));
        EXPECT_TRUE(app->tracking.enabled);
    }
}

TEST_F(AutoProfileFromTheWindow, AnUnchangedWindowWithoutDecksIsReadWholeOnly) {
    pinWithCatalog(2);
    selectFollowMode(FollowMode::deck1);
    showWindow({});
    // The first unforced run reads the window, then its best layout's regions: nothing.
    app->tracking.lastAutomaticProfileAt = uptime - 8;
    runProfile(false);
    EXPECT_EQ(script.calls.load(), 1 + 2);
    EXPECT_EQ(app->tracking.regions, CalibrationAudit::automaticCandidates(2)[0]);
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    // The same pixels again: the window alone.
    uptime += 8;
    runProfile(false);
    EXPECT_EQ(script.calls.load(), 1 + 2 + 1);
    EXPECT_TRUE(app->tracking.enabled);
    // A forced run reads every candidate.
    runProfile(true);
    EXPECT_EQ(script.calls.load(), 1 + 2 + 1 + 1 + 4 * 2);
}

TEST_F(AutoProfile, EmptyCatalogInstallsTheFirstCandidateWithoutReading) {
    app->activateWindow(mixxxWindow());
    runProfile(true);
    EXPECT_EQ(script.calls.load(), 0);
    EXPECT_EQ(app->tracking.regions, CalibrationAudit::automaticCandidates(2)[0]);
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté. Profil automatique actif ; chargez un "
              "titre de votre bibliothèque pour confirmer la platine.");

    // Regions that fit the deck count come first.
    const DeckLayout own = {{0.1, 0.5, 0.3, 0.3}, {0.6, 0.5, 0.3, 0.3}};
    app->tracking.regions = own;
    runProfile(true);
    EXPECT_EQ(app->tracking.regions, own);
}

TEST_F(AutoProfile, UnforcedRunsAreThrottledAndYieldToBusyForcedOnesDoNot) {
    pinWithCatalog(2);
    scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
    app->tracking.lastAutomaticProfileAt = uptime - 7;
    runProfile(false);
    EXPECT_EQ(script.calls.load(), 0);
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime - 7);

    app->tracking.lastAutomaticProfileAt = uptime - 8;
    app->tracking.busy = true;
    runProfile(false);
    EXPECT_EQ(script.calls.load(), 0);

    runProfile(true);                   // still busy
    EXPECT_EQ(script.calls.load(), 3);  // the whole window, then both regions
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_TRUE(app->tracking.enabled);
}

TEST_F(AutoProfile, FailuresLeaveRegionsAndTrackingAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool published;
    };
    const Case cases[] = {
            {"window gone", [this] { windows.windows.clear(); }, true},
            {"capture fails", [this] { windows.images.clear(); }, true},
            {"reading fails",
             [this] {
                 script.failure = ErrorValue{"Recognition", 2, "Panne."};
             },
             true},
            // Another window pinned while the listing runs: the failure is not for this one.
            {"window gone after another was pinned",
             [this] {
                 windows.windows.clear();
                 hooked.onListing = [this] {
                     app->tracking.selectedTarget = DJWindowIdentity{99, 1234, "org.mixxx.Mixxx"};
                 };
             },
             false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        settings->clear();  // the first case keeps its regions
        pinWithCatalog(2);
        const DeckLayout own = {{0.1, 0.5, 0.3, 0.3}, {0.6, 0.5, 0.3, 0.3}};
        app->tracking.regions = own;
        app->tracking.calibratedAspect = 1.5;
        app->tracking.testedDecks = {2};
        c.arrange();
        const size_t marked = mark();
        runProfile(true);
        EXPECT_EQ(publishedSince(marked),
                  c.published ? std::vector<QString>{kIncomplete} : std::vector<QString>{});
        EXPECT_EQ(app->tracking.regions, own);
        EXPECT_EQ(app->tracking.calibratedAspect, 1.5);
        EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{2}));
        EXPECT_FALSE(app->tracking.enabled);
        EXPECT_FALSE(app->tracking.busy);
    }
}

TEST_F(AutoProfile, OvertakenBeforeTheFrameIsReadEndsSilently) {
    pinWithCatalog(2);
    scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
    hooked.onCapture = [this] { ++app->tracking.generation; };
    const size_t marked = mark();
    runProfile(true);
    EXPECT_TRUE(publishedSince(marked).empty());
    EXPECT_EQ(script.calls.load(), 0);
    EXPECT_TRUE(app->tracking.regions.empty());
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.busy);
}

// Readings of a profile in flight: the DJ acts while the recogniser is held.
class ProfileOvertaken : public AutoProfile {
protected:
    // Starts a forced profile and holds it inside its first reading: the whole window's.
    QCoro::Task<> heldProfile() {
        script.hold();
        QCoro::Task<> profile = app->configureAutomatically(true);
        EXPECT_TRUE(script.entered.tryAcquire(1, 5000));
        return profile;
    }
    void finish(QCoro::Task<> profile) {
        script.letGo(64);
        QCoro::waitFor(std::move(profile));
        QTest::qWait(20);  // tasks the end of the job started
    }
    static int softwareIndex(DJSoftware software) {
        const auto& cases = allSoftware();
        return static_cast<int>(std::find(cases.begin(), cases.end(), software) - cases.begin());
    }
};

TEST_F(ProfileOvertaken, ASetUpChangedDuringTheReadingsGetsNoResult) {
    struct Case {
        const char* name;
        bool trackingOnAtStart;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
            {"deck count 2 to 3", false,
             [this] {
                 app->controls.deckCountPicker->setCurrentIndex(2);
                 app->deckCountChanged();
             },
             [this] {
                 EXPECT_EQ(app->setup.deckCount, 3);
                 EXPECT_TRUE(app->tracking.regions.empty());
                 EXPECT_FALSE(app->tracking.enabled);
             }},
            {"tracking stopped", true, [this] { app->toggleDetection(); },
             [this] {
                 EXPECT_FALSE(app->tracking.enabled);
                 EXPECT_TRUE(app->tracking.regions.empty());
             }},
            {"software changed", false,
             [this] {
                 app->controls.softwarePicker->setCurrentIndex(
                         softwareIndex(DJSoftware::virtualdj));
                 app->softwareChanged();
             },
             [this] {
                 EXPECT_FALSE(app->tracking.enabled);
                 EXPECT_FALSE(app->tracking.selectedTarget.has_value());
                 EXPECT_FALSE(lastPublished().contains(QStringLiteral("détecté")));
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        settings->clear();  // the first case keeps its regions
        pinWithCatalog(2);
        scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
        app->tracking.enabled = c.trackingOnAtStart;
        QCoro::Task<> profile = heldProfile();
        c.act();
        finish(std::move(profile));
        c.check();
        EXPECT_FALSE(app->tracking.busy);
    }
}

TEST_F(ProfileOvertaken, ZonesPageOrCatalogChangedDuringTheReadingsGetNoResult) {
    const DeckLayout drawn{{0.1, 0.1, 0.3, 0.2}, {0.6, 0.1, 0.3, 0.2}};
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
            {"zones saved in the editor",
             [&] {
                 app->saveDrawnZones(CalibrationContext{*app->tracking.selectedTarget,
                                                        app->setup.software, app->setup.deckCount,
                                                        app->tracking.calibrationRevision, 2.0},
                                     drawn);
             },
             [&] {
                 EXPECT_EQ(app->tracking.regions, drawn);
                 EXPECT_FALSE(app->tracking.enabled);
             }},
            {"page reloaded", [this] { app->loadPage(); },
             [this] { EXPECT_FALSE(app->tracking.enabled); }},
            {"page failed", [this] { app->pageError(QStringLiteral("Page injoignable.")); },
             [this] { EXPECT_FALSE(app->tracking.enabled); }},
            // The page sends another event's catalog: the decks read with the old one are
            // not announced (a profile with the new one follows).
            {"new catalog",
             [this] {
                 app->page.sourceURL = QUrl(QStringLiteral("http://127.0.0.1:8787/sidekar"));
                 receivePageMessage(
                         *app, QStringLiteral("zixBridge"), true,
                         QStringLiteral(R"({"type":"catalog","eventId":"e2","catalogKey":"k2",)"
                                        R"("tracks":[{"id":"n1","title":"Papaoutai",)"
                                        R"("artist":"Stromae"}]})"),
                         app->page.sourceURL);
             },
             [this] { QTRY_VERIFY_WITH_TIMEOUT(!app->tracking.busy, 5000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        settings->clear();
        pinWithCatalog(2);
        scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
        QCoro::Task<> profile = heldProfile();
        c.act();
        const size_t marked = mark();
        finish(std::move(profile));
        c.check();
        for (const QString& published : publishedSince(marked)) {
            EXPECT_FALSE(published.contains(QStringLiteral("reconnue(s)")))
                    << published.toStdString();
        }
        EXPECT_NE(app->tracking.testedDecks, (std::set<int>{1, 2}));
    }
}

TEST_F(ProfileOvertaken, AFollowedDeckChangeKeepsTheResult) {
    pinWithCatalog(2);
    scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
    QCoro::Task<> profile = heldProfile();
    selectFollowMode(FollowMode::deck2);
    finish(std::move(profile));
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
}

// The page posts its catalog before its load ends: the load ending during the profile is the
// same page, and the result stands (nothing else would run the profile again).
TEST_F(ProfileOvertaken, ThePageEndingTheLoadThatSentItsCatalogKeepsTheResult) {
    pinWithCatalog(2);
    app->page.pageLoaded = false;
    scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
    QCoro::Task<> profile = heldProfile();
    app->page.pageLoaded = true;
    finish(std::move(profile));
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
}

TEST_F(ProfileOvertaken, AWindowSearchSkippedWhileBusyRunsWhenTheJobEnds) {
    pinWithCatalog(2);
    scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
    CandidateWindow virtualDJ = mixxxWindow(88);
    virtualDJ.title = QStringLiteral("VirtualDJ");
    virtualDJ.owningApplication = OwningApplication{1234, QStringLiteral("VirtualDJ"), {}};
    windows.windows = {mixxxWindow(), virtualDJ};
    windows.images[88] = codedFrame();
    QCoro::Task<> profile = heldProfile();
    app->controls.softwarePicker->setCurrentIndex(softwareIndex(DJSoftware::virtualdj));
    app->softwareChanged();
    QTest::qWait(20);  // the search the change scheduled meets the busy profile
    EXPECT_FALSE(app->tracking.selectedTarget.has_value());
    finish(std::move(profile));
    // The search ran after the profile and pinned the VirtualDJ window.
    QTRY_VERIFY_WITH_TIMEOUT(app->tracking.selectedTarget.has_value(), 5000);
    EXPECT_EQ(app->tracking.selectedTarget->windowID, 88u);
    QTest::qWait(50);
    script.letGo(64);
}

// `busy` is counted: a job that ends never frees it under another job still in flight.
TEST_F(ProfileOvertaken, BusyLastsUntilTheLastJobEnds) {
    trackingOn(CalibrationAudit::automaticCandidates(2)[0]);
    show(CalibrationAudit::automaticCandidates(2)[0], {{catalog[0], 10}, {catalog[1], 20}});
    // Both jobs' readings are held inside the recogniser at once: room for all four.
    app->tracking.recognitionPool->setMaxThreadCount(4);
    script.hold();
    QCoro::Task<> tick = app->tick();
    ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
    // A forced profile (a catalog resent by the page) beside the cycle in flight, held in
    // its whole-window reading.
    QCoro::Task<> profile = app->configureAutomatically(true);
    ASSERT_TRUE(script.entered.tryAcquire(1, 5000));
    script.released.release(2);  // one job's readings go on
    QTest::qWait(100);
    EXPECT_TRUE(app->tracking.busy);
    // Whichever ended, the other still holds busy: nothing else may capture.
    const int capturesBefore = hooked.captures;
    runTick();
    QCoro::waitFor(app->testZones());
    EXPECT_EQ(hooked.captures, capturesBefore);
    script.letGo(64);
    QCoro::waitFor(std::move(tick));
    QCoro::waitFor(std::move(profile));
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(app->tracking.busyHolds, 0);
}

TEST_F(ProfileOvertaken, ASecondForcedProfileWaitsForTheFirst) {
    pinWithCatalog(2);
    scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
    QCoro::Task<> profile = heldProfile();
    const int capturesBefore = hooked.captures;
    QCoro::waitFor(app->configureAutomatically(true));  // a double click
    EXPECT_EQ(hooked.captures, capturesBefore);
    script.letGo(64);
    QCoro::waitFor(std::move(profile));
    // The second one runs once the first has ended, on its own.
    QTRY_COMPARE_WITH_TIMEOUT(hooked.captures, capturesBefore + 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!app->tracking.busy, 5000);
}

TEST_F(AutoProfile, WhenNoCandidateReadsTheFollowedDeckTheWindowsContentPlacesIt) {
    // Deck 1 drawn at the top of the window, above every candidate region, against its left
    // edge, its counters to the right of its track.
    const TextObservation title = frameLine("Alors on danse", 4, 20, 280, 30);
    const TextObservation artist = frameLine("Stromae", 4, 56, 160, 30);
    const TextObservation counters = frameLine("0:27.48 -2:52.55", 400, 20, 300, 30);
    struct Case {
        const char* name;
        std::vector<TextObservation> screen;
        bool placed;
    };
    const Case cases[] = {
            {"track and running counters", {title, artist, counters}, true},
            // A track without running counters is no deck: the first candidate stays.
            {"no counters", {title, artist}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        settings->clear();  // the first case keeps its regions
        pinWithCatalog(2);
        selectFollowMode(FollowMode::deck1);
        showWindow({c.screen});
        runProfile(true);
        EXPECT_TRUE(app->tracking.enabled);
        EXPECT_FALSE(app->tracking.busy);
        if (!c.placed) {
            // The window, then (its lines placing nothing) four candidates of two decks.
            EXPECT_EQ(script.calls.load(), 9);
            EXPECT_EQ(app->tracking.regions, CalibrationAudit::automaticCandidates(2)[0]);
            EXPECT_TRUE(app->tracking.testedDecks.empty());
            continue;
        }
        // The whole window once; its lines place the decks; their two regions read once to
        // confirm it. (Reading every candidate region by region took 11 readings.)
        EXPECT_EQ(script.calls.load(), 3);
        ASSERT_EQ(app->tracking.regions.size(), 2u);
        for (const TextObservation& shown : c.screen) {
            EXPECT_TRUE(holds(app->tracking.regions[0], shown.box));
        }
        EXPECT_EQ(app->tracking.regions[0].x, 0.0);  // the text nearly touches the edge
        EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1}));
        EXPECT_EQ(lastPublished(),
                  "reading · Mixxx détecté · platine(s) 1 reconnue(s) · suivi "
                  "automatique actif.");
        // Kept like a calibration of this window: the next start restores the regions
        // without deriving them again.
        const DeckLayout placed = app->tracking.regions;
        app->tracking.regions.clear();
        app->activateWindow(mixxxWindow());
        EXPECT_EQ(app->tracking.regions, placed);
        EXPECT_DOUBLE_EQ(app->tracking.calibratedAspect, 2.0);
    }
}

TEST_F(AutoProfile, RegionsFromTheContentNeverReplaceTheDjsOwnCalibration) {
    // The DJ's regions for this window's shape show nothing; the window's content places
    // deck 1, whose regions are installed, but the stored calibration stays the DJ's.
    const DJCalibration own{{{0.6, 0.1, 0.3, 0.2}, {0.6, 0.6, 0.3, 0.2}}, 2.0};
    CalibrationStore store(*settings);
    const QString key = calibrationKey(DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2);
    ASSERT_TRUE(store.write(key, own.toJson().value()));
    pinWithCatalog(2);
    ASSERT_EQ(app->tracking.regions, own.regions());
    app->controls.modePicker->setCurrentIndex(0);
    showWindow(
            {{frameLine("Alors on danse", 4, 300, 280, 30), frameLine("Stromae", 4, 336, 160, 30),
              frameLine("0:27.48 -2:52.55", 400, 300, 300, 30)}});
    runProfile(true);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1}));
    EXPECT_NE(app->tracking.regions, own.regions());
    EXPECT_EQ(store.data(key), own.toJson());
}

TEST_F(AutoProfile, OnlyAnAutomaticCalibrationMakesWayForRegionsFromTheContent) {
    // A calibration stored for a window of another shape (1.5 against 2.0) whose regions show
    // nothing; the window's content places deck 1 above every candidate region. The DJ's zones stay
    // stored whatever their shape (those of an older version, stored without an origin, are taken
    // as the DJ's); an automatic layout gives way.
    const DJCalibration stored{{{0.6, 0.1, 0.3, 0.2}, {0.6, 0.6, 0.3, 0.2}}, 1.5};
    const QString key = calibrationKey(DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2);
    const QString application = QStringLiteral("org.mixxx.Mixxx");
    const struct {
        const char* name;
        std::function<void(CalibrationStore&)> store;
        bool replaced;
    } cases[] = {
            {"the DJ's",
             [&](CalibrationStore& into) {
                 saveCalibration(into, DJSoftware::mixxx, application, 2, stored);
             },
             false},
            {"an older version's",
             [&](CalibrationStore& into) { into.write(key, stored.toJson().value()); }, false},
            {"an automatic one",
             [&](CalibrationStore& into) {
                 saveCalibration(into, DJSoftware::mixxx, application, 2, stored,
                                 CalibrationOrigin::automatic);
             },
             true},
            {"none", [](CalibrationStore&) {}, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TearDown();
        SetUp();
        settings->clear();
        CalibrationStore store(*settings);
        entry.store(store);
        pinWithCatalog(2);
        selectFollowMode(FollowMode::deck1);
        showWindow(
                {{frameLine("Alors on danse", 4, 20, 280, 30), frameLine("Stromae", 4, 56, 160, 30),
                  frameLine("0:27.48 -2:52.55", 400, 20, 300, 30)}});
        runProfile(true);
        EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1}));
        const auto kept = restoreCalibration(store, DJSoftware::mixxx, application, 2);
        if (entry.replaced) {
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(kept->regions, app->tracking.regions);
            EXPECT_DOUBLE_EQ(kept->aspect, 2.0);
            EXPECT_EQ(storedCalibrationOrigin(store, DJSoftware::mixxx, application, 2),
                      CalibrationOrigin::automatic);
        } else {
            EXPECT_EQ(store.data(key), stored.toJson());
        }
    }
}

TEST_F(AutoProfile, TheIntervalCountsFromTheEndOfEveryRun) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
            {"installed", [] {}},
            {"capture fails", [this] { windows.images.clear(); }},
            {"reading fails",
             [this] {
                 script.failure = ErrorValue{"Recognition", 2, "Panne."};
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        settings->clear();  // the first case keeps its regions
        pinWithCatalog(2);
        scene({{{CalibrationAudit::automaticCandidates(2)[0], {1, 2}}}});
        c.arrange();
        // The run takes four seconds.
        hooked.onCapture = [this] { uptime += 4; };
        const double startedAt = uptime;
        runProfile(true);
        EXPECT_EQ(app->tracking.lastAutomaticProfileAt, startedAt + 4);
        EXPECT_FALSE(app->tracking.busy);
    }
}

TEST_F(AutoProfile, TheTickProfilesAgainUntilTheFollowedDeckIsConfirmed) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout, {2});
    selectFollowMode(FollowMode::deck1);
    scene({{{layout, {2}}}});

    // Deck 2 confirmed, deck 1 followed: over seven seconds since the last run, it runs.
    app->tracking.lastAutomaticProfileAt = uptime - 7.5;
    runTick();
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime);
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 2 reconnue(s) · suivi "
              "automatique actif.");
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{2}));

    // Within seven seconds of its end, the cycle reads instead.
    uptime += 1.2;
    const int calls = script.calls.load();
    runTick();
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime - 1.2);
    EXPECT_EQ(script.calls.load(), calls + 2);  // one cycle: both regions once

    // Once the followed deck is confirmed, no more profiles.
    app->tracking.testedDecks = {1};
    uptime += 8;
    runTick();
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime - 9.2);
}

TEST_F(AutoProfile, WithThePlayingDeckTheTickProfilesAgainWhileADeckShowingATrackIsUnread) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    const struct {
        const char* name;
        std::set<int> shown;
        bool profiles;
    } cases[] = {
            {"deck 1 shows a track, unread", {1, 2}, true},
            {"every deck showing a track read", {2}, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TearDown();
        SetUp();
        trackingOn(layout, {2});
        selectFollowMode(FollowMode::playing);
        app->tracking.enabled = true;
        app->tracking.shownDecks = entry.shown;
        scene({{{layout, {2}}}});
        const double before = uptime - 7.5;
        app->tracking.lastAutomaticProfileAt = before;
        runTick();
        EXPECT_EQ(app->tracking.lastAutomaticProfileAt, entry.profiles ? uptime : before);
    }
}

TEST_F(AutoProfile, AProfileWhileTrackingNeverMakesTheDeckOnAirPause) {
    // Deck 1 plays and is followed as the playing deck; deck 2 showed a track the regions
    // do not read, so the tick profiles again. Whatever that profile installs, deck 1 stays
    // playing: nothing tells the page it paused.
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout, {1});
    selectFollowMode(FollowMode::playing);
    app->tracking.shownDecks = {1, 2};
    double elapsed = 30;
    const auto frame = [&] {
        show(layout, {{catalog[0], elapsed}});
        runTick();
        uptime += 1.2;
        elapsed += 1.2;
    };
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    ASSERT_TRUE(lastPublished().startsWith("playing · Mixxx · platine 1 "))
            << lastPublished().toStdString();
    const size_t marked = mark();
    app->tracking.lastAutomaticProfileAt = uptime - 7.5;
    frame();  // the profile
    ASSERT_EQ(app->tracking.lastAutomaticProfileAt, uptime - 1.2);
    frame();
    for (const QString& published : publishedSince(marked)) {
        EXPECT_FALSE(published.startsWith(QStringLiteral("paused"))) << published.toStdString();
    }
    EXPECT_TRUE(lastPublished().startsWith("playing · Mixxx · platine 1 "))
            << lastPublished().toStdString();
}

}  // namespace
}  // namespace zix
