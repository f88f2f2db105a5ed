/*
 * Tests the tracking cycle of BridgeApp through TrackingFixture. Each test sets up state with
 * trackingOn() and show(), then runs app->tick(). runTick() runs a tick to its end. A held script
 * instead stops a tick inside recognition, so the test can move the fake clocks or change the
 * setup before letting it go. The checks cover the published "status · note" lines (lastPublished,
 * or mark() and publishedSince()), the cyclePublished payload, the engine's memory, the busy flag,
 * testedDecks and the timing of the automatic profile. Table tests call TearDown() and SetUp() for
 * each case, so every case gets a fresh application object and fresh doubles. A held cycle needs a
 * fixed order: script.hold() before tick(), entered.tryAcquire() before acting, and letGo() before
 * QCoro::waitFor().
 */
#include "tracking_fixture.h"

#include <QCheckBox>

namespace zix {
namespace {

using TrackingLoopTest = TrackingFixture;

// The full "status · note" text published when the pinned window, its capture or its recognition
// fails; the tables compare it with publishedSince() output.
const QString kUnavailable =
        "unavailable · Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.";
// Published when a frame's reading ends more than 6000 ms of nowMs after its capture (see
// FrameReadOverSixSecondsIsDropped).
const QString kSlow =
        "unavailable · Reconnaissance trop lente. Aucune ancienne capture n’est utilisée.";
// Published when the window's aspect ratio has left the tolerance around calibratedAspect; it also
// empties testedDecks and makes the next tick run the automatic profile.
const QString kShape =
        "unavailable · La fenêtre du logiciel a changé. Le profil automatique va être recalculé.";

// Something the engine remembers, so that a reset shows.
void rememberSomething(BridgeApp& app) {
    // A default entry under deck 1 leaves previous non-empty, so previous.empty() afterwards can
    // only mean the engine was reset.
    app.tracking.engine.previous[1] = DetectionEngine::Previous{};
}

// Deck 2's counter advances exactly as fast as uptime (1.2 s per frame: 10.0, 11.2, 12.4), so the
// engine sees it running. It takes three frames before "playing" is published; the first two
// publish a pause.
TEST_F(TrackingLoopTest, PlayingIsConfirmedOnTheThirdFrameWithTheCaptureTimes) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    selectFollowMode(FollowMode::deck2);

    const std::vector<QString> expected = {
            "paused · Platine 2 : lecture non confirmée ou en pause.",
            "paused · Platine 2 : lecture non confirmée ou en pause.",
            "playing · Mixxx · platine 2 en lecture · choix DJ.",
    };
    std::vector<std::pair<DetectionResult, std::optional<qint64>>> cycles;
    QObject::connect(app.get(), &BridgeApp::cyclePublished,
                     [&](const DetectionResult& result, std::optional<qint64> observedAt) {
                         cycles.emplace_back(result, observedAt);
                     });
    for (int frame = 0; frame < 3; ++frame) {
        // Deck 1 stands still, deck 2 runs like a clock.
        show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0 + 1.2 * frame}});
        // The reading itself takes 0.7 s; the engine must see the time before the capture.
        const double before = uptime;
        const qint64 capturedAt = nowMs;
        // The capture adds 0.1 s and the reading another 0.6 s. previous.at(2).at must still equal
        // `before`, which shows the engine is stamped with the uptime taken before the capture.
        hooked.onCapture = [this] { uptime += 0.1; };
        // With the script held, both region recognitions block. tryAcquire(2, 5000) returns once
        // both have entered, and busy must be true while they wait.
        script.hold();
        QCoro::Task<> tick = app->tick();
        ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
        EXPECT_TRUE(app->tracking.busy);
        uptime += 0.6;
        // nowMs moves on by 700 ms during the reading, but cyclePublished must still carry
        // capturedAt, the wall time before the capture.
        nowMs += 700;
        script.letGo(2);
        QCoro::waitFor(tick);

        SCOPED_TRACE(frame);
        EXPECT_FALSE(app->tracking.busy);
        EXPECT_EQ(lastPublished(), expected[static_cast<size_t>(frame)]);
        EXPECT_DOUBLE_EQ(app->tracking.engine.previous.at(2).at, before);
        ASSERT_EQ(cycles.size(), static_cast<size_t>(frame) + 1);
        EXPECT_EQ(cycles.back().second, capturedAt);
        // Resetting to before + 1.2 keeps the frames exactly 1.2 s apart in uptime, whatever the
        // capture and reading added. nowMs likewise ends 700 + 500 = 1200 ms later.
        uptime = before + 1.2;
        nowMs += 500;
    }
    EXPECT_EQ(cycles.back().first, (DetectionResult{"playing", QStringLiteral("t2"), 2,
                                                    "Mixxx · platine 2 en lecture · choix DJ."}));
    EXPECT_EQ(app->controls.statusLabel->text(), "Mixxx · platine 2 en lecture · choix DJ.");
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
    // Auto is never switched on here, so the choice of deck comes from the DJ and no audible
    // confirmation is set.
    EXPECT_FALSE(app->tracking.audibleConfirmed);
}

// Each failure must publish its text exactly once, with a cyclePublished whose time is nullopt,
// and leave tracking enabled and not busy. Only the missing catalog keeps the engine's memory.
TEST_F(TrackingLoopTest, EveryFailureIsPublishedAndStartsTheEngineOver) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString published;
        bool engineReset;
    };
    const Case cases[] = {
            {"no catalog yet",
             [this] {
                 // Both the catalog and its matcher are emptied, so nothing is left that tracks
                 // could be matched against.
                 app->page.catalog.clear();
                 app->page.catalogMatcher = CatalogMatcher();
             },
             "reading · Associez un événement et importez vos titres dans Live Sidekar.", false},
            {"auto without a valid signal",
             [this] { app->controls.audibleToggle->setChecked(true); },
             "ambiguous · Platine audible non confirmée : signal absent, ambigu ou périmé. "
             "Désactivez Auto pour choisir la platine.",
             true},
            {"window shape moved by a quarter", [this] { app->tracking.calibratedAspect = 1.75; },
             kShape, true},
            {"window shape grown past the tolerance",
             [this] {
                 // 1300 x 500 gives an aspect of 2.6 against the calibrated 2.0.
                 windows.windows = {mixxxWindow(77, {1300, 500})};
             },
             kShape, true},
            {"window gone", [this] { windows.windows.clear(); }, kUnavailable, true},
            {"window listing fails",
             [this] {
                 windows.listingFailure = ErrorValue{"DJWindow", 9, "Serveur X perdu."};
             },
             kUnavailable, true},
            {"application relaunched", [this] { windows.launchTimes[1234] += 60'000; },
             kUnavailable, true},
            {"capture fails", [this] { windows.images.clear(); }, kUnavailable, true},
            {"recognition fails",
             [this] {
                 script.failure = ErrorValue{"Recognition", 3, "Moteur indisponible."};
             },
             kUnavailable, true},
            {"recogniser throws", [this] { script.throws = true; }, kUnavailable, true},
            {"a region outside the frame",
             [this] {
                 // x = 1.5 puts deck 2's region entirely right of the normalised frame, whose
                 // range is 0 to 1.
                 app->tracking.regions[1] = Rect{1.5, 0.2, 0.3, 0.3};
             },
             kUnavailable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh application object and fresh doubles for each case, so one case's arrangement
        // cannot leak into the next.
        TearDown();
        SetUp();
        trackingOn(layout);
        show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
        c.arrange();
        // Called after arrange(), so whatever arrange() does to the engine does not hide whether
        // the tick itself reset it.
        rememberSomething(*app);
        const size_t marked = mark();

        std::vector<std::optional<qint64>> observed;
        // The connection is made to the application object created for this case, so only this
        // case's tick is recorded.
        QObject::connect(app.get(), &BridgeApp::cyclePublished,
                         [&](const DetectionResult&, std::optional<qint64> observedAt) {
                             observed.push_back(observedAt);
                         });
        runTick();

        EXPECT_EQ(publishedSince(marked), std::vector<QString>{c.published});
        EXPECT_EQ(observed, std::vector<std::optional<qint64>>{std::nullopt});
        EXPECT_EQ(app->tracking.engine.previous.empty(), c.engineReset);
        EXPECT_TRUE(app->tracking.enabled);
        EXPECT_FALSE(app->tracking.busy);
    }
}

// 1.875 is 0.125 away from the window's 2.0 and lies within the tolerance, so the frame is read
// normally and deck 1's pause is published.
TEST_F(TrackingLoopTest, WindowShapeWithinTheToleranceIsRead) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    app->tracking.calibratedAspect = 1.875;  // 0.125 away from the window's 2.0
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    runTick();
    EXPECT_EQ(lastPublished(), "paused · Platine 1 : lecture non confirmée ou en pause.");
}

TEST_F(TrackingLoopTest, ShapeChangeEmptiesTestedDecksAndTheNextTickStartsTheProfile) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    // 1000 x 700 points gives an aspect near 1.43, far from the calibrated 2.0.
    windows.windows = {mixxxWindow(77, {1000, 700})};
    runTick();
    EXPECT_EQ(lastPublished(), kShape);
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    // distantPast makes the automatic profile due at once, rather than after the seven seconds the
    // unforced profile waits.
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, distantPast);

    // No 7-second wait: the automatic profile runs on the very next tick.
    windows.images[77] = codedFrame();
    uptime += 1.2;
    runTick();
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime);
    // The profile recalibrates from the resized window, so the new aspect is its 1000 / 700.
    EXPECT_NEAR(app->tracking.calibratedAspect, 1000.0 / 700.0, 1e-12);
    EXPECT_TRUE(lastPublished().startsWith("reading · Mixxx détecté"))
            << lastPublished().toStdString();
}

// The limit is inclusive. A reading that ends 6000 ms after the capture is still used; at 6001 ms
// the frame is dropped and the engine starts over.
TEST_F(TrackingLoopTest, FrameReadOverSixSecondsIsDropped) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    struct Case {
        qint64 readingMs;
        bool dropped;
    };
    for (const Case c : {Case{6001, true}, Case{6000, false}}) {
        SCOPED_TRACE(c.readingMs);
        TearDown();
        SetUp();
        // With no tested decks, the tick would normally run the automatic profile. Setting
        // lastAutomaticProfileAt to now keeps the profile from being due, so the ordinary cycle
        // reads the frame.
        trackingOn(layout, {});
        app->tracking.lastAutomaticProfileAt = uptime;  // no profile now
        show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
        rememberSomething(*app);
        script.hold();
        QCoro::Task<> tick = app->tick();
        ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
        nowMs += c.readingMs;
        script.letGo(2);
        QCoro::waitFor(tick);

        // The decks were readable, whatever the age of the frame.
        EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
        // When kept, the frame reaches the engine for both decks, which gives two entries in
        // previous; when dropped, the engine is reset.
        if (c.dropped) {
            EXPECT_EQ(lastPublished(), kSlow);
            EXPECT_TRUE(app->tracking.engine.previous.empty());
        } else {
            EXPECT_EQ(lastPublished(), "paused · Platine 1 : lecture non confirmée ou en pause.");
            EXPECT_EQ(app->tracking.engine.previous.size(), 2u);
        }
        EXPECT_FALSE(app->tracking.busy);
    }
}

// A change of setup while the cycle waits drops the cycle's work: nothing is published by
// the cycle and nothing reaches the engine.
TEST_F(TrackingLoopTest, ChangesDuringACycleEndItWithoutPublishing) {
    // Each case changes the setup either inside the capture, through the one-shot onCapture hook,
    // or while both recognitions are held. Only the messages the change itself publishes may
    // appear.
    const DeckLayout layout = CalibrationAudit::presets(2);
    struct Case {
        const char* name;
        bool duringCapture;  // else during the recognition
        std::function<void()> change;
        std::vector<QString> published;  // by the change itself
    };
    // setCurrentIndex() alone does not emit QComboBox::activated, so the signal is emitted by hand
    // to act like a choice made by the user.
    const auto pick = [](QComboBox* picker, int index) {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    };
    const Case cases[] = {
            {"software changed during the capture",
             true,
             [&, this] { pick(app->controls.softwarePicker, 2); },
             {"idle · VirtualDJ · recherche automatique de sa fenêtre…"}},
            {"deck count changed during the capture",
             true,
             [&, this] { pick(app->controls.deckCountPicker, 2); },
             {"idle · Disposition modifiée. Vérifiez les zones avant de démarrer."}},
            {"software changed during the recognition",
             false,
             [&, this] { pick(app->controls.softwarePicker, 3); },
             {"idle · Traktor Pro · recherche automatique de sa fenêtre…"}},
            {"deck count changed during the recognition",
             false,
             [&, this] { pick(app->controls.deckCountPicker, 0); },
             {"idle · Disposition modifiée. Vérifiez les zones avant de démarrer."}},
            {"tracking stopped during the recognition",
             false,
             [this] { app->toggleDetection(); },
             {"idle · Détection arrêtée. Zones validées conservées ; vous pouvez reprendre le "
              "suivi."}},
            {"follow mode changed to an untested deck during the recognition",
             false,
             [&, this] {
                 // testedDecks is narrowed to {1} first, so picking deck 2 (index 2) follows a
                 // deck that was never tested, and tracking stops with its message.
                 app->tracking.testedDecks = {1};
                 pick(app->controls.modePicker, 2);  // deck 2
             },
             {"idle · Nouvelle platine choisie. Testez ses zones puis relancez le suivi."}},
            {"follow mode switched to a tested deck during the recognition",
             false,
             [&, this] { pick(app->controls.modePicker, 2); },
             {}},
            {"another window pinned during the recognition",
             false,
             [this] {
                 // Window 78 is added to the listing before it is pinned, so the switch finds it
                 // on screen.
                 windows.windows.push_back(mixxxWindow(78));
                 app->activateWindow(mixxxWindow(78));
             },
             {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        trackingOn(layout);
        show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
        const size_t marked = mark();
        QCoro::Task<> tick;
        if (c.duringCapture) {
            // onCapture is cleared after its first call, so the change runs once, inside this
            // tick's capture.
            hooked.onCapture = [this, &c] { c.change(); };
            tick = app->tick();
        } else {
            script.hold();
            tick = app->tick();
            ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
            c.change();
            script.letGo(2);
        }
        QCoro::waitFor(tick);

        EXPECT_EQ(publishedSince(marked), c.published);
        // SetUp starts with an empty engine, so if previous is still empty, no part of the
        // interrupted frame was fed to it.
        EXPECT_TRUE(app->tracking.engine.previous.empty());
        EXPECT_FALSE(app->tracking.busy);
        EXPECT_EQ(app->tracking.audibleConfirmed, false);
    }
}

// Each case makes the tick return before anything happens: no publish, no window listing and no
// recognition call.
TEST_F(TrackingLoopTest, GuardEndsTheCycleSilently) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    struct Case {
        const char* name;
        std::function<void(BridgeApp&)> arrange;
    };
    const Case cases[] = {
            {"tracking off", [](BridgeApp& a) { a.tracking.enabled = false; }},
            {"a capture job in flight", [](BridgeApp& a) { a.tracking.busy = true; }},
            {"regions do not match the deck count",
             [](BridgeApp& a) { a.tracking.regions.pop_back(); }},
            {"no window chosen",
             [](BridgeApp& a) {
                 a.tracking.selectedTarget.reset();
                 a.tracking.windowID.reset();
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No TearDown/SetUp runs between these cases. trackingOn restores the regions removed by
        // the earlier case, and busy is cleared because the "capture job in flight" case left it
        // set.
        trackingOn(layout);
        app->tracking.busy = false;
        c.arrange(*app);
        const size_t marked = mark();
        const int listings = windows.listings;
        runTick();
        EXPECT_TRUE(publishedSince(marked).empty());
        EXPECT_EQ(windows.listings, listings);
        // script.calls is never reset across these cases, so zero shows that no case ever reached
        // recognition.
        EXPECT_EQ(script.calls.load(), 0);
    }
}

TEST_F(TrackingLoopTest, UnforcedProfileWaitsSevenSecondsBetweenAttempts) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});

    // Seven seconds exactly since the last attempt: no profile, the cycle reads the frame.
    trackingOn(layout, {});
    // Exactly seven seconds since the last attempt does not make the profile due (the comparison
    // is strict), so the cycle runs and fills testedDecks from its reading.
    app->tracking.lastAutomaticProfileAt = uptime - 7;
    runTick();
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime - 7);
    EXPECT_EQ(lastPublished(), "paused · Platine 1 : lecture non confirmée ou en pause.");
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));

    // Just over seven seconds: the automatic profile runs instead of the cycle.
    app->tracking.testedDecks.clear();
    // 7.001 s is past the limit. The profile runs in place of the cycle and stamps
    // lastAutomaticProfileAt with the current uptime.
    app->tracking.lastAutomaticProfileAt = uptime - 7.001;
    runTick();
    EXPECT_EQ(app->tracking.lastAutomaticProfileAt, uptime);
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 1, 2 reconnue(s) · suivi "
              "automatique actif.");
    EXPECT_FALSE(app->tracking.busy);
}

TEST_F(TrackingLoopTest, ChooserPressedDuringACycleOnlyAsksToWait) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    script.hold();
    QCoro::Task<> tick = app->tick();
    ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
    const quint64 generation = app->tracking.generation;

    // chooseWindow is called while the cycle is held in recognition. It only shows the wait
    // message on both labels; it leaves tracking and generation unchanged and opens no dialog.
    QCoro::waitFor(app->chooseWindow());
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Une lecture est en cours. Réessayez dans un instant.");
    EXPECT_EQ(app->controls.problemLabel->text(),
              "Une lecture est en cours. Réessayez dans un instant.");
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.generation, generation);
    EXPECT_TRUE(dialogs.alerts.empty());

    // After the refused chooser, the held cycle still completes and publishes its ordinary result.
    script.letGo(2);
    QCoro::waitFor(tick);
    EXPECT_EQ(lastPublished(), "paused · Platine 1 : lecture non confirmée ou en pause.");
}

TEST_F(TrackingLoopTest, CycleOutlivingTheApplicationObjectTouchesNothing) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    script.hold();
    QCoro::Task<> tick = app->tick();
    ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
    // The readings are released before the object goes, so the destructor's wait for them can end.
    // The resumed cycle must then leave the destroyed application object alone.
    script.letGo(2);
    app.reset();  // waits for the readings, then goes before the cycle resumes
    QCoro::waitFor(tick);
    // Both regions were recognised, even though their results had no application object left to
    // reach.
    EXPECT_EQ(script.calls.load(), 2);
}

TEST_F(TrackingLoopTest, OneRecognizerPerWorkerThreadMadeOnce) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    // Six ticks over two regions each give 12 recognitions. Recognisers are made on the pool's
    // worker threads, never on the test thread, and at most one is made per thread.
    for (int i = 0; i < 6; ++i) {
        runTick();
        uptime += 1.2;
    }
    EXPECT_EQ(script.calls.load(), 12);
    const std::lock_guard lock(script.mutex);
    EXPECT_GE(script.made.load(), 1);
    EXPECT_LE(script.made.load(), app->tracking.recognitionPool->maxThreadCount());
    for (const auto& [thread, made] : script.madePerThread) {
        EXPECT_EQ(made, 1);
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST_F(TrackingLoopTest, EveryRegionRecognisedIsReadSideBySideFromTheNextFrameOn) {
    app->preselect(DJSoftware::mixxx, 4);
    const DeckLayout layout = CalibrationAudit::presets(4);
    ASSERT_EQ(layout.size(), 4u);
    trackingOn(layout, {1, 2, 3, 4});
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}, {catalog[0], 5.0}, {catalog[1], 2.0}});

    // The first frame has two workers: the other two regions wait for them.
    script.hold();
    QCoro::Task<> first = app->tick();
    ASSERT_TRUE(script.entered.tryAcquire(2, 5000));
    // With two worker threads, a third region cannot enter within 300 ms while the first two are
    // held.
    EXPECT_FALSE(script.entered.tryAcquire(1, 300));
    // Four permits cover every region, including any that saw the hold before it was lifted, so no
    // recognition stays blocked.
    script.letGo(4);
    QCoro::waitFor(first);
    // After one frame that recognised four regions, the pool is enlarged to four threads.
    EXPECT_EQ(app->tracking.recognitionPool->maxThreadCount(), 4);

    // It recognised four regions: the next frame reads all four at the same time.
    uptime += 1.2;
    script.hold();
    QCoro::Task<> second = app->tick();
    // All four regions enter the held script together, which shows they now run side by side. The
    // two frames add up to 4 + 4 = 8 calls.
    EXPECT_TRUE(script.entered.tryAcquire(4, 5000));
    script.letGo(4);
    QCoro::waitFor(second);
    EXPECT_EQ(script.calls.load(), 8);
    EXPECT_TRUE(lastPublished().startsWith(QStringLiteral("paused")));
}

TEST_F(TrackingLoopTest, ToggleStopsAndStartsWithItsTexts) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    rememberSomething(*app);
    quint64 generation = app->tracking.generation;
    const quint64 revision = app->tracking.calibrationRevision;

    // Stopping bumps generation and clears the engine. It keeps the regions, testedDecks and
    // calibrationRevision; only a restart increments the revision.
    app->toggleDetection();
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_TRUE(app->tracking.engine.previous.empty());
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->tracking.calibrationRevision, revision);
    EXPECT_EQ(lastPublished(),
              "idle · Détection arrêtée. Zones validées conservées ; vous "
              "pouvez reprendre le suivi.");
    EXPECT_EQ(app->tracking.regions, layout);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
    EXPECT_EQ(app->controls.trackingButton->text(), "Démarrer le suivi");

    // Starting again needs nothing else.
    generation = app->tracking.generation;
    rememberSomething(*app);
    app->toggleDetection();
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_TRUE(app->tracking.engine.previous.empty());
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->tracking.calibrationRevision, revision + 1);
    EXPECT_EQ(lastPublished(), "reading · Mixxx · suivi activé. Attente d’une lecture stable…");
    EXPECT_EQ(app->controls.trackingButton->text(), "Arrêter le suivi");
}

TEST_F(TrackingLoopTest, StartRefusedWithItsReason) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString status;
        bool profileStarts;
    };
    const Case cases[] = {
            {"no window",
             [this] {
                 app->tracking.selectedTarget.reset();
                 app->tracking.windowID.reset();
             },
             "Choisissez la fenêtre du logiciel DJ.", false},
            {"regions missing", [this] { app->tracking.regions.clear(); },
             "Le profil automatique n’est pas encore prêt. Cliquez Détecter le logiciel.", true},
            {"aspect unknown", [this] { app->tracking.calibratedAspect = 0; },
             "Le profil automatique n’est pas encore prêt. Cliquez Détecter le logiciel.", true},
            {"followed deck not tested",
             [this] {
                 selectFollowMode(FollowMode::deck2);
                 app->tracking.testedDecks = {1};
             },
             "Chargez un titre de votre bibliothèque : le profil automatique va confirmer la "
             "platine.",
             true},
            {"auto without a signal", [this] { app->controls.audibleToggle->setChecked(true); },
             "Signal audio absent ou périmé. Choisissez un fichier d’adaptateur frais, ou "
             "désactivez Auto pour choisir une platine.",
             false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        trackingOn(layout);
        // Tracking starts off here so that toggleDetection() attempts a start. Each arrange() then
        // gives it one reason to refuse.
        app->tracking.enabled = false;
        show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
        c.arrange();
        const quint64 generation = app->tracking.generation;
        app->toggleDetection();
        EXPECT_FALSE(app->tracking.enabled);
        EXPECT_EQ(app->controls.statusLabel->text(), c.status);
        // A refused start leaves generation as it was.
        EXPECT_EQ(app->tracking.generation, generation);

        // The forced profile, when asked for, runs as its own task and turns tracking on.
        QTest::qWait(20);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app->tracking.busy; }, 5000));
        EXPECT_EQ(app->tracking.enabled, c.profileStarts);
    }
}

// A deck that shows its title and artist but no counter the reading can use.
std::vector<TextObservation> titleOnly(const CatalogTrack& track) {
    // deckLines() returns title, artist and counter in that order, so dropping the last line
    // removes the counter.
    std::vector<TextObservation> lines = deckLines(track, 0);
    lines.pop_back();
    return lines;
}

TEST_F(TrackingLoopTest, CountersUnreadableForThreeFramesAreNamedInsteadOfAPause) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    selectFollowMode(FollowMode::deck1);
    {
        const std::lock_guard lock(script.mutex);
        // layout is captured by copy and catalog through this. Deck 2 shows complete lines, while
        // deck 1 never shows a counter.
        script.answer = [&, layout](const Rect& region) {
            return deckOf(region, layout) == 1 ? titleOnly(catalog[0]) : deckLines(catalog[1], 10);
        };
    }
    const QString named =
            "paused · Platine 1 : compteurs illisibles · agrandissez la fenêtre ou recalibrez "
            "la zone.";
    const QString plain = "paused · Platine 1 : lecture non confirmée ou en pause.";
    std::vector<QString> published;
    QObject::connect(app.get(), &BridgeApp::cyclePublished,
                     [&](const DetectionResult& result, std::optional<qint64>) {
                         published.push_back(result.status + " · " + result.note);
                     });
    for (int frame = 0; frame < 4; ++frame) {
        runTick();
        uptime += 1.2;
        nowMs += 1200;
    }
    // The first two unreadable frames publish a plain pause. From the third frame on, the pause
    // names the unreadable counters.
    EXPECT_EQ(published, (std::vector<QString>{plain, plain, named, named}));
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Platine 1 : compteurs illisibles · agrandissez la fenêtre ou recalibrez la zone.");

    // Counters readable again: a plain pause at once.
    show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
    // The first frame with readable counters publishes a plain pause again; no three-frame count
    // is needed on the way back.
    runTick();
    EXPECT_EQ(lastPublished(), plain);
}

TEST_F(TrackingLoopTest, WhatMatchesNoTrackIsJournaledOncePerTextCutTo40Characters) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout);
    selectFollowMode(FollowMode::deck1);
    // The answer lambda captures shownOnDeck2 by reference, so reassigning it later changes what
    // deck 2 shows on the next tick.
    QString shownOnDeck2 = QStringLiteral("<b>Inconnu</b>");
    const auto answer = [&, layout](const Rect& region) {
        if (deckOf(region, layout) == 1) {
            return deckLines(catalog[0], 30);
        }
        return std::vector<TextObservation>{line(shownOnDeck2, {0.05, 0.7, 0.6, 0.2}),
                                            line("Personne", {0.05, 0.45, 0.5, 0.2}),
                                            line("01:10.0", {0.05, 0.1, 0.3, 0.2})};
    };
    {
        const std::lock_guard lock(script.mutex);
        script.answer = answer;
    }
    const auto unmatchedLines = [&] {
        std::vector<QString> found;
        for (const QString& entry : app->journal.diagnostics) {
            // Removes the part before the first " · ", leaving the message alone, as
            // publishedSince() does.
            const QString message = entry.mid(entry.indexOf(QStringLiteral(" · ")) + 3);
            if (message.startsWith(QStringLiteral("Platine 2 : aucun titre"))) {
                found.push_back(message);
            }
        }
        return found;
    };
    // Three identical frames with the same unmatched text must produce a single journal line.
    for (int frame = 0; frame < 3; ++frame) {
        runTick();
        uptime += 1.2;
    }
    // Once for three identical frames, the text as read (markup stays plain text).
    EXPECT_EQ(unmatchedLines(),
              (std::vector<QString>{
                      "Platine 2 : aucun titre du catalogue ne correspond à « <b>Inconnu</b> / "
                      "Personne »"}));

    // Another text: journaled too, cut to its first 40 characters.
    shownOnDeck2 = QStringLiteral("Une très longue chanson que personne n’a importée");
    // The changed text gives a second line. Its "title / artist" text is cut to its first 40
    // characters.
    runTick();
    ASSERT_EQ(unmatchedLines().size(), 2u);
    EXPECT_EQ(unmatchedLines().back(),
              "Platine 2 : aucun titre du catalogue ne correspond à « " +
                      QStringLiteral("Une très longue chanson que personne n’a importée / "
                                     "Personne")
                              .left(40) +
                      " »");
}

TEST_F(TrackingLoopTest, FollowMenuSwitchesWhileTrackingWhenTheDeckWasTested) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout, {1, 2});
    selectFollowMode(FollowMode::deck1);
    for (int frame = 0; frame < 3; ++frame) {
        // The counters advance one second per frame while uptime also advances by one, so both
        // decks play. Deck 1, the followed deck, is confirmed after three frames.
        show(layout, {{catalog[0], 30.0 + frame}, {catalog[1], 10.0 + frame}});
        runTick();
        uptime += 1;
    }
    ASSERT_EQ(lastPublished(), "playing · Mixxx · platine 1 en lecture · choix DJ.");
    const quint64 resets = app->tracking.engine.resets();

    // Deck 2, already tested: tracking goes on and the next tick reports deck 2, already
    // confirmed as playing since the engine kept its memory.
    selectFollowMode(FollowMode::deck2);
    // Switching to deck 2, which was already tested, keeps the engine: resets() is unchanged, and
    // deck 2, already observed as running, is published as playing straight away.
    app->followMenuChanged();
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.engine.resets(), resets);
    show(layout, {{catalog[0], 33.0}, {catalog[1], 13.0}});
    runTick();
    EXPECT_EQ(lastPublished(), "playing · Mixxx · platine 2 en lecture · choix DJ.");

    // The playing deck: also at once.
    selectFollowMode(FollowMode::playing);
    app->followMenuChanged();
    EXPECT_TRUE(app->tracking.enabled);
    uptime += 1;
    show(layout, {{catalog[0], 34.0}, {catalog[1], 14.0}});
    runTick();
    EXPECT_TRUE(lastPublished().startsWith("playing · Mixxx · platine "))
            << lastPublished().toStdString();
    EXPECT_EQ(app->tracking.engine.resets(), resets);

    // A deck never tested: tracking stops as before.
    app->tracking.testedDecks = {1};
    selectFollowMode(FollowMode::deck2);
    app->followMenuChanged();
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_EQ(lastPublished(),
              "idle · Nouvelle platine choisie. Testez ses zones puis relancez le suivi.");
}

TEST_F(TrackingLoopTest, BackToThePlayingDeckTheDeckFollowedByHandKeepsTheLead) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    trackingOn(layout, {1, 2});
    selectFollowMode(FollowMode::playing);
    // Elapsed counters of decks 1 and 2 frame after frame: a deck plays while its own moves.
    const auto frames = [&](std::vector<std::pair<double, double>> counters) {
        for (const auto& [one, two] : counters) {
            show(layout, {{catalog[0], one}, {catalog[1], two}});
            runTick();
            uptime += 1;
        }
    };
    // Deck 1 plays and leads.
    frames({{30, 10}, {31, 10}, {32, 10}});
    ASSERT_TRUE(lastPublished().startsWith("playing · Mixxx · platine 1 "))
            << lastPublished().toStdString();

    // The DJ follows deck 2 by hand: deck 1 stops, deck 2 plays, then deck 1 starts again.
    selectFollowMode(FollowMode::deck2);
    app->followMenuChanged();
    // Deck 1 stays at 32 for three frames while deck 2 runs from 11 to 13. Then both run: deck 1
    // from 33 to 35 and deck 2 from 14 to 16.
    frames({{32, 11}, {32, 12}, {32, 13}, {33, 14}, {34, 15}, {35, 16}});
    ASSERT_EQ(lastPublished(), "playing · Mixxx · platine 2 en lecture · choix DJ.");

    // Back to the playing deck: deck 2, on air and followed until now, keeps the lead; deck
    // 1's lead from before the switch is long gone.
    selectFollowMode(FollowMode::playing);
    app->followMenuChanged();
    // One frame after going back to the playing deck, deck 2 still leads, although deck 1 plays as
    // well.
    frames({{36, 17}});
    EXPECT_TRUE(lastPublished().startsWith("playing · Mixxx · platine 2 "))
            << lastPublished().toStdString();
}

TEST_F(TrackingLoopTest, APauseOnlyThePanelsOwnDelayCausedNeverReachesThePage) {
    // Deck 1 plays and is on the page; then five seconds pass without a frame (a profile
    // run, a slow reading under load). If its counters went on, the deck plays: nothing
    // says it paused. If they stopped, the pause is published once the engine could tell.
    const struct {
        const char* name;
        bool keepsPlaying;
    } cases[] = {{"counters go on", true}, {"counters stopped", false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TearDown();
        SetUp();
        const DeckLayout layout = CalibrationAudit::presets(2);
        trackingOn(layout, {1, 2});
        selectFollowMode(FollowMode::deck1);
        double elapsed = 30;
        // While the counters are "stopped", elapsed only grows while it is below 33. It goes 30,
        // 31.2, 32.4, 33.6 and then stays at 33.6, so the five-second frame shows no motion. With
        // the counters going on, it reaches 38.6, matching the uptime.
        const auto frame = [&](double after) {
            uptime += after;
            if (entry.keepsPlaying || elapsed < 33) {
                elapsed += after;
            }
            show(layout, {{catalog[0], elapsed}, {catalog[1], 10}});
            runTick();
        };
        for (int i = 0; i < 3; ++i) {
            frame(1.2);
        }
        ASSERT_EQ(lastPublished(), "playing · Mixxx · platine 1 en lecture · choix DJ.");
        const size_t marked = mark();
        frame(5);
        for (int i = 0; i < 3; ++i) {
            frame(1.2);
        }
        std::vector<QString> statuses;
        for (const QString& published : publishedSince(marked)) {
            // Keeps only the status, the part before the first " · ".
            statuses.push_back(published.section(QStringLiteral(" · "), 0, 0));
        }
        if (entry.keepsPlaying) {
            // With the counters going on, none of the frames after the five-second gap may publish
            // a pause.
            EXPECT_EQ(std::find(statuses.begin(), statuses.end(), QStringLiteral("paused")),
                      statuses.end());
            EXPECT_EQ(statuses.back(), QStringLiteral("playing"));
        } else {
            EXPECT_EQ(statuses.back(), QStringLiteral("paused"));
        }
    }
}

}  // namespace
}  // namespace zix
