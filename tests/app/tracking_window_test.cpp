/*
 * Tests how the app pins the DJ window to capture: direct activation, the automatic choice when
 * one window stands out, the panel's pop-up chooser, the desktop's own chooser, the capture
 * permission prompt, and the stripping of bidirectional controls from shown names. Each test
 * arranges the fixture's fakes (windows, dialogs, hooked, script), runs one coroutine to
 * completion with QCoro::waitFor, and reads back tracking state, labels, alerts and published
 * lines. Answers to alerts must be queued in dialogs.alertAnswers before the call that raises
 * them. Table tests call TearDown then SetUp for each case, so no fake, answer or counter carries
 * over from one case to the next.
 */
#include "tracking_fixture.h"

#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"

#include <QLabel>

#include <algorithm>

namespace zix {
namespace {

using WindowChoiceTest = TrackingFixture;

// The line expected on both the status and the problems label whenever capture access turns out to
// be missing, whether found by listing windows or by asking for permission.
const QString kPermissionMissing =
        "Autorisation de capture manquante. Cliquez Détecter le logiciel et acceptez le partage "
        "de la fenêtre de votre logiciel DJ quand le bureau le demande.";

// Writes under the same key activation looks up (software, application identifier, deck count), so
// a later activation of a matching window restores this calibration. The fatal assertion ends only
// this helper, not the calling test, so a failed write shows up as a failed expectation further
// on.
void storeCalibration(QSettings& settings, const QString& applicationID, int decks,
                      const DJCalibration& calibration) {
    CalibrationStore store(settings);
    ASSERT_TRUE(store.write(calibrationKey(DJSoftware::mixxx, applicationID, decks),
                            calibration.toJson().value()));
}

TEST_F(WindowChoiceTest, ActivationPinsTheWindowAndRestoresItsCalibration) {
    // Two deck regions and an aspect of 2.0, deliberately unlike the stale regions {0,0,1,1} and
    // aspect 3 set below, so the expectations can tell a restore from leftover state.
    const DJCalibration stored{{{0.1, 0.5, 0.3, 0.3}, {0.6, 0.5, 0.3, 0.3}}, 2.0};
    storeCalibration(*settings, "org.mixxx.Mixxx", 2, stored);
    // Leftovers from an earlier window (signal URL, tested decks, audible confirmation, regions, a
    // detection history for deck 1); activation must clear or replace each one.
    app->setup.signalURL = QStringLiteral("/tmp/x.zixlive");
    app->tracking.testedDecks = {1};
    app->tracking.audibleConfirmed = true;
    app->tracking.regions = {{0, 0, 1, 1}};
    app->tracking.calibratedAspect = 3;
    app->tracking.engine.previous[1] = DetectionEngine::Previous{};
    // Both counters are read beforehand so the test can show that one activation raises each of
    // them by exactly one.
    const quint64 generation = app->tracking.generation;
    const quint64 revision = app->tracking.calibrationRevision;

    // The default fixture window is #77 of process 1234, owned by an application whose bundle
    // identifier is the one the calibration was stored under, so the stored calibration is found.
    app->activateWindow(mixxxWindow());

    EXPECT_EQ(app->tracking.selectedTarget, (DJWindowIdentity{77, 1234, "org.mixxx.Mixxx"}));
    EXPECT_EQ(app->tracking.windowID, 77u);
    EXPECT_EQ(app->tracking.selectedApplicationName, "Mixxx");
    // The process start is kept as decimal text of the launch time the fake reports for process
    // 1234.
    EXPECT_EQ(app->tracking.selectedProcessStarted, "1600000000000");
    EXPECT_FALSE(app->setup.signalURL.has_value());
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    EXPECT_FALSE(app->tracking.audibleConfirmed);
    EXPECT_TRUE(app->tracking.engine.previous.empty());
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->tracking.calibrationRevision, revision + 1);
    EXPECT_EQ(app->tracking.regions, stored.regions());
    EXPECT_EQ(app->tracking.calibratedAspect, 2.0);
    EXPECT_EQ(app->controls.windowLabel->text(), "Mixxx · détecté automatiquement");

    // Without a stored calibration the regions are empty; a window without an owner is
    // ignored; an application without a bundle identifier is pinned by its process.
    CandidateWindow anonymous = mixxxWindow(78);
    // With the bundle identifier cleared the pin falls back to a "process:" key made from the
    // process ID; that key matches no stored calibration, so the regions and the aspect are reset.
    anonymous.owningApplication->bundleIdentifier.clear();
    app->activateWindow(anonymous);
    EXPECT_EQ(app->tracking.selectedTarget, (DJWindowIdentity{78, 1234, "process:1234"}));
    EXPECT_TRUE(app->tracking.regions.empty());
    EXPECT_EQ(app->tracking.calibratedAspect, 0);
    CandidateWindow ownerless = mixxxWindow(79);
    // A window with no owning application is ignored altogether: the pin from the previous call
    // (#78) is left as it was.
    ownerless.owningApplication.reset();
    app->activateWindow(ownerless);
    EXPECT_EQ(app->tracking.windowID, 78u);
}

TEST_F(WindowChoiceTest, AutomaticChoicePinsTheOnlyWindowAndRunsTheProfile) {
    // Catalog and matcher are set so the automatic profile can recognise the tracks put on screen
    // below; without them the published line would not name decks 1 and 2.
    app->page.catalog = catalog;
    app->page.catalogMatcher = CatalogMatcher(catalog);
    // Shows the first automatic layout with one catalog track on each deck, which lets the profile
    // confirm both decks.
    show(CalibrationAudit::automaticCandidates(2)[0], {{catalog[0], 5.0}, {catalog[1], 6.0}});
    // Only one window is listed by default, so it is pinned and the profile runs to its end before
    // waitFor returns; that is why busy is already false afterwards.
    QCoro::waitFor(app->autoChooseWindow());
    EXPECT_EQ(app->tracking.windowID, 77u);
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté · platine(s) 1, 2 reconnue(s) · suivi "
              "automatique actif.");
    EXPECT_FALSE(app->tracking.busy);
}

TEST_F(WindowChoiceTest, AutomaticChoiceCasesThatChooseNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString status;
        size_t alerts;
    };
    // The status shown before anything happens; a case that ends on it shows the automatic choice
    // stayed silent.
    const QString initial = "Bêta Linux · choisissez votre logiciel et sa fenêtre";
    // Only the case with access missing raises an alert; a failed listing with access granted, a
    // window already chosen, a running capture job or a software change during the listing all
    // leave the status untouched.
    const Case cases[] = {
            {"two windows", [this] { windows.windows.push_back(mixxxWindow(78)); },
             "Plusieurs fenêtres Mixxx sont ouvertes. Cliquez Détecter le logiciel pour choisir "
             "la bonne.",
             0},
            {"no window", [this] { windows.windows.clear(); }, initial, 0},
            {"listing fails, access granted",
             [this] {
                 // A listing failure while access is granted is not reported by the automatic
                 // choice.
                 windows.listingFailure = ErrorValue{"X", 1, "panne"};
             },
             initial, 0},
            {"listing fails, access missing",
             [this] {
                 windows.listingFailure = ErrorValue{"X", 1, "panne"};
                 windows.granted = false;
             },
             kPermissionMissing, 1},
            {"a window is already chosen",
             [this] {
                 // A window already pinned is never replaced by the automatic choice.
                 app->tracking.selectedTarget = DJWindowIdentity{5, 6, "x"};
                 app->tracking.windowID = 5;
             },
             initial, 0},
            {"a capture job runs", [this] { app->tracking.busy = true; }, initial, 0},
            {"software changed during the listing",
             [this] { hooked.onListing = [this] { app->setup.software = DJSoftware::traktor; }; },
             initial, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        // Generation is read after arranging, so its being unchanged shows that no case pinned or
        // invalidated anything.
        const quint64 generation = app->tracking.generation;
        QCoro::waitFor(app->autoChooseWindow());
        EXPECT_EQ(app->controls.statusLabel->text(), c.status);
        // What the DJ must do is in sight, not only inside the closed settings.
        EXPECT_EQ(app->controls.problemLabel->text(), c.status == initial ? "" : c.status);
        EXPECT_EQ(dialogs.alerts.size(), c.alerts);
        EXPECT_EQ(app->tracking.generation, generation);
    }
}

TEST_F(WindowChoiceTest, ChooserListsTheWindowsAndPinsTheChosenOne) {
    CandidateWindow second = mixxxWindow(78);
    // A 150-character title; the expected item shows 100 characters, so titles are cut to that
    // length in the list.
    second.title = QString(150, QLatin1Char('x'));
    CandidateWindow untitled = mixxxWindow(80);
    // A window without a title is listed under the untitled wording instead of being left out.
    untitled.title.reset();
    // Listed as #80, #77, #78, yet the chooser items come out as #77, #78, #80, so items are
    // ordered by window ID.
    windows.windows = {untitled, mixxxWindow(), second};
    // An image for #80 lets capture of the chosen window succeed, so the automatic profile can run
    // after the choice.
    windows.images[80] = codedFrame();
    // Button 0 confirms and item index 2 is the third item in ID order, #80, which is the window
    // pinned below, not the third window listed.
    dialogs.alertAnswers.push_back(AlertAnswer{0, {}, 2});

    QCoro::waitFor(app->chooseWindow());

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    const AlertRequest& chooser = dialogs.alerts[0];
    EXPECT_EQ(chooser.message, "Quelle fenêtre DJ suivre ?");
    EXPECT_EQ(chooser.informative,
              "Seule la fenêtre choisie sera capturée et reconnue sur cet ordinateur. Sélectionnez "
              "celle "
              "qui affiche les titres, artistes et compteurs des platines. Aucune image ni audio "
              "n’est envoyé.");
    EXPECT_EQ(chooser.buttons, (QStringList{"Choisir cette fenêtre", "Annuler"}));
    ASSERT_TRUE(chooser.accessory.has_value());
    EXPECT_EQ(chooser.accessory->kind, AlertAccessory::Kind::popUp);
    EXPECT_EQ(chooser.accessory->size, QSize(460, 30));
    EXPECT_EQ(chooser.accessory->items,
              (QStringList{"Mixxx · Mixxx 2.3 · #77", "Mixxx · " + QString(100, 'x') + " · #78",
                           "Mixxx · Fenêtre sans titre · #80"}));
    EXPECT_EQ(app->tracking.windowID, 80u);
    EXPECT_EQ(app->controls.windowLabel->text(), "Mixxx · détecté automatiquement");
    // The automatic profile followed, with an empty catalog.
    EXPECT_TRUE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(lastPublished(),
              "reading · Mixxx détecté. Profil automatique actif ; chargez un "
              "titre de votre bibliothèque pour confirmer la platine.");
}

TEST_F(WindowChoiceTest, ChooserWithoutAChoiceStopsTrackingAndKeepsTheWindow) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString status;
        size_t alerts;
    };
    // The status left when the choice is dropped; the problems line stays empty for it.
    const QString invalidated = "Choisissez précisément la fenêtre de votre logiciel DJ.";
    const Case cases[] = {
            {"cancelled",
             [this] {
                 windows.windows.push_back(mixxxWindow(78));
                 // Button 1 is the cancel button; the item index does not matter then.
                 dialogs.alertAnswers.push_back(AlertAnswer{1, {}, 1});
             },
             invalidated, 1},
            {"confirmed without a valid item",
             [this] {
                 windows.windows.push_back(mixxxWindow(78));
                 // Button 0 with item 2 when only #77 and #78 are listed: the index is out of
                 // range and counts as no choice.
                 dialogs.alertAnswers.push_back(AlertAnswer{0, {}, 2});
             },
             invalidated, 1},
            {"dismissed", [this] { windows.windows.push_back(mixxxWindow(78)); }, invalidated, 1},
            {"listing fails",
             [this] {
                 // A failed listing with access granted puts the error text into the status, with
                 // no alert.
                 windows.listingFailure = ErrorValue{"X", 3, "Affichage perdu."};
             },
             "Liste des fenêtres indisponible : Affichage perdu.", 0},
            {"listing fails without access",
             [this] {
                 windows.listingFailure = ErrorValue{"X", 3, "Affichage perdu."};
                 windows.granted = false;
             },
             kPermissionMissing, 1},
            {"no window", [this] { windows.windows.clear(); },
             "Ouvrez la fenêtre des platines de Mixxx, puis réessayez. Le mode Autre logiciel "
             "permet un choix générique.",
             0},
            {"no window without access",
             [this] {
                 windows.windows.clear();
                 windows.granted = false;
             },
             kPermissionMissing, 1},
            {"deck count changed during the listing",
             [this] { hooked.onListing = [this] { app->setup.deckCount = 3; }; }, invalidated, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        trackingOn(CalibrationAudit::presets(2));
        c.arrange();
        const quint64 generation = app->tracking.generation;

        QCoro::waitFor(app->chooseWindow());

        EXPECT_EQ(app->controls.statusLabel->text(), c.status);
        // What went wrong is in sight, not only inside the closed settings.
        EXPECT_EQ(app->controls.problemLabel->text(), c.status == invalidated ? "" : c.status);
        EXPECT_EQ(dialogs.alerts.size(), c.alerts);
        EXPECT_FALSE(app->tracking.enabled);
        EXPECT_FALSE(app->tracking.busy);
        EXPECT_TRUE(app->tracking.testedDecks.empty());
        // Every failed choice keeps the previous window #77 and its preset regions, while tracking
        // stops and the tested decks are cleared.
        EXPECT_EQ(app->tracking.windowID, 77u);
        EXPECT_EQ(app->tracking.regions, CalibrationAudit::presets(2));
        // Only the invalidation raises generation, so the increase is exactly one in every case.
        EXPECT_EQ(app->tracking.generation, generation + 1);  // the invalidation only
    }
}

TEST_F(WindowChoiceTest, DesktopChooserReplacesThePanelsList) {
    const QString invalidated = "Choisissez précisément la fenêtre de votre logiciel DJ.";
    struct Case {
        const char* name;
        // true means a window was picked, false means a newer request replaced this one, an error
        // carries the desktop's own message.
        Result<bool> pick;
        QString status;
        quint32 windowID;
    };
    const Case cases[] = {
            {"picked", true, "", 90},
            {"replaced by a newer request", false, invalidated, 77},
            // What the desktop says reaches the problems line.
            {"chooser closed", ErrorValue{"ScreenCast", 8, "Partage annulé."}, "Partage annulé.",
             77},
            {"portal failed", ErrorValue{"ScreenCast", 1, "Le portail ne répond pas."},
             "Le portail ne répond pas.", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        trackingOn(CalibrationAudit::presets(2));
        // Two windows would need the panel's own chooser; the desktop's comes instead.
        windows.windows = {mixxxWindow(77), mixxxWindow(78)};
        windows.desktopPick = c.pick;
        // The window the fake returns once the desktop pick succeeds, #90, with an image so it can
        // be captured.
        windows.pickedWindows = {mixxxWindow(90)};
        windows.images[90] = codedFrame();

        QCoro::waitFor(app->chooseWindow());

        // The desktop chooser was asked once, for the selected software, and no panel alert was
        // raised in any case.
        EXPECT_EQ(windows.desktopPicks, std::vector<DJSoftware>{DJSoftware::mixxx});
        EXPECT_TRUE(dialogs.alerts.empty());
        EXPECT_EQ(app->tracking.windowID, c.windowID);
        EXPECT_FALSE(app->tracking.busy);
        // An empty status marks the successful pick; any other case leaves tracking stopped on
        // #77.
        if (!c.status.isEmpty()) {
            // Nothing chosen: tracking stays stopped on the previous window.
            EXPECT_EQ(app->controls.statusLabel->text(), c.status);
            EXPECT_EQ(app->controls.problemLabel->text(), c.status == invalidated ? "" : c.status);
            EXPECT_FALSE(app->tracking.enabled);
        }
        // For an error the problems line is shown and carries the desktop's message word for word.
        if (!c.pick.ok()) {
            EXPECT_FALSE(app->controls.problemLabel->isHidden());
            EXPECT_EQ(app->controls.problemLabel->text(), c.status);
        }
    }
}

TEST_F(WindowChoiceTest, ChooserHoldsBusyUntilTheProfileHasFinished) {
    app->page.catalog = catalog;
    app->page.catalogMatcher = CatalogMatcher(catalog);
    show(CalibrationAudit::automaticCandidates(2)[0], {{catalog[0], 5.0}, {catalog[1], 6.0}});
    // Holds the reading script, so the profile started by the choice blocks inside its first
    // reading.
    script.hold();
    QCoro::Task<> choosing = app->chooseWindow();
    EXPECT_TRUE(app->tracking.busy);
    // Held in its first reading, the whole window's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.calls.load() == 1; }, 5000));
    ASSERT_TRUE(script.entered.tryAcquire(1, 5000));
    EXPECT_TRUE(app->tracking.busy);

    // A tick meanwhile stops at its guard.
    app->tracking.regions = CalibrationAudit::presets(2);
    app->tracking.enabled = true;
    const size_t marked = mark();
    QCoro::waitFor(app->tick());
    EXPECT_TRUE(publishedSince(marked).empty());
    // Back as the profile found it: a profile drops its result for a changed set-up.
    app->tracking.enabled = false;

    script.letGo(2);
    // After the held profile finishes, busy drops and both decks count as tested.
    QCoro::waitFor(choosing);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(app->tracking.testedDecks, (std::set<int>{1, 2}));
}

TEST_F(WindowChoiceTest, PermissionIsAskedOnlyWhenMissing) {
    // Access is granted by default, so the permission check returns true without any prompt.
    EXPECT_TRUE(app->screenPermission());
    EXPECT_TRUE(dialogs.alerts.empty());

    struct Case {
        const char* name;
        int button;
        bool grantOnRequest;
        bool granted;
        int requests;
    };
    // Button 0 asks the desktop for access and grantOnRequest decides whether that request grants
    // it; button 1 cancels, so no request is made.
    const Case cases[] = {
            {"asked and granted", 0, true, true, 1},
            {"asked and still refused", 0, false, false, 1},
            {"cancelled", 1, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        windows.granted = false;
        hooked.grantOnRequest = c.grantOnRequest;
        dialogs.alertAnswers.push_back(AlertAnswer{c.button, {}, -1});
        EXPECT_EQ(app->screenPermission(), c.granted);
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        EXPECT_EQ(dialogs.alerts[0].message, "Autoriser la lecture du logiciel DJ");
        EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Demander l’autorisation", "Annuler"}));
        EXPECT_EQ(dialogs.alerts[0].informative,
                  "Le bureau doit autoriser la capture d’une fenêtre. ZIX Sidekare capture "
                  "uniquement la fenêtre que vous choisissez et reconnaît les titres sur cet "
                  "ordinateur. Aucune image ni audio n’est envoyé.");
        EXPECT_EQ(windows.accessRequests, c.requests);
        // Both lines carry the permission text exactly when access ends up not granted.
        EXPECT_EQ(app->controls.statusLabel->text() == kPermissionMissing, !c.granted);
        // In sight, not only inside the closed settings.
        EXPECT_EQ(app->controls.problemLabel->text() == kPermissionMissing, !c.granted);
    }
}

TEST_F(WindowChoiceTest, WindowTitlesAndNamesLoseTheirBidirectionalControls) {
    // The twelve Unicode bidirectional formatting characters: the embeddings, overrides, pop,
    // isolates and the implicit marks.
    const QString controls = QStringLiteral(
            "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u200E\u200F\u061C");
    // True when the text contains none of the controls.
    const auto clean = [&controls](const QString& text) {
        return std::none_of(controls.begin(), controls.end(),
                            [&](QChar control) { return text.contains(control); });
    };
    CandidateWindow reversed = mixxxWindow(78);
    // A right-to-left override in front and every control after; the expected item keeps "3.2
    // xxxiM" in its stored order, so the controls are removed without any reordering.
    reversed.title = QStringLiteral("\u202E3.2 xxxiM") + controls;
    windows.windows = {mixxxWindow(), reversed};
    windows.images[78] = codedFrame();
    // Item 1 is #78, the second in ID order.
    dialogs.alertAnswers.push_back(AlertAnswer{0, {}, 1});
    QCoro::waitFor(app->chooseWindow());
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    ASSERT_TRUE(dialogs.alerts[0].accessory.has_value());
    for (const QString& item : dialogs.alerts[0].accessory->items) {
        EXPECT_TRUE(clean(item)) << item.toStdString();
    }
    EXPECT_EQ(dialogs.alerts[0].accessory->items.at(1), "Mixxx · 3.2 xxxiM · #78");

    CandidateWindow renamed = mixxxWindow(79);
    // Controls before the name and an override inside it; the window label shows the name with all
    // of them removed.
    renamed.owningApplication->applicationName = controls + QStringLiteral("Mix\u202Exx");
    app->activateWindow(renamed);
    EXPECT_EQ(app->controls.windowLabel->text(), "Mixxx · détecté automatiquement");
}

}  // namespace
}  // namespace zix
