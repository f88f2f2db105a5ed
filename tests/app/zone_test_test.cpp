/*
 * Exercises the manual zone test that app->testZones() runs on a TrackingFixture. Each case
 * rebuilds the fixture with TearDown then SetUp, turns tracking on for a layout, scripts what each
 * deck region shows, and runs the coroutine to completion with QCoro::waitFor. It then checks the
 * single alert, the statuses published since a mark, and the tracking state left behind. Expected
 * texts are compared for exact equality, so any change to the app's wording must be mirrored here.
 * The cases cover per-deck verdicts, what a region lacks, failures that end without an alert,
 * refused preconditions, and results that go stale mid-run.
 */
#include "tracking_fixture.h"

#include <QLabel>

namespace zix {
namespace {

using ZoneTest = TrackingFixture;

// Last status published when the test cannot finish; it comes with no alert and no tested deck.
const QString kImpossible =
        "unavailable · Test manuel impossible. Affichez la fenêtre et gardez sa disposition.";
// Published when no deck passes, including when a single deck's region lacks something.
const QString kToAdjust =
        "unavailable · Réglage manuel à ajuster. Vérifiez titre complet, artiste et compteur "
        "dans chaque cadre.";
// Appended after the per-deck lines in every alert; its two leading newlines leave a blank line
// after the last deck line.
const QString kAdvice =
        "\n\nChargez un morceau présent dans votre bibliothèque sur chaque platine à tester. Un "
        "compteur repéré valide la zone ; le suivi confirmera ensuite sa progression avant "
        "toute suggestion automatique.";
// Suffix of a deck line when its region yields no title, artist or counter at all.
const QString kNothingRead = " : à ajuster · titre, artiste et compteur absents";

// When every deck is ready, the verdict lists them in order and they become testedDecks; when none
// is ready, kToAdjust is published and testedDecks stays empty.
TEST_F(ZoneTest, ReportsEachDeckAfterTheAlert) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    const struct {
        const char* label;
        // Each pair is the track shown in that deck's region and its counter value; an empty
        // vector shows nothing on any deck.
        std::vector<std::pair<CatalogTrack, double>> shown;  // deck 1 first
        QString lines;
        QString published;
        std::set<int> tested;
    } cases[] = {
            {"both decks ready",
             {{catalog[0], 10}, {catalog[1], 20}},
             "Platine 1 : ✓ Alors on danse · compteur repéré\n"
             "Platine 2 : ✓ L’été indien · compteur repéré",
             "idle · Réglage vérifié : platine(s) 1, 2.",
             {1, 2}},
            {"none ready",
             {},
             "Platine 1" + kNothingRead + "\nPlatine 2" + kNothingRead,
             kToAdjust,
             {}},
            {"deck 2 only",
             {{{"", "", ""}, 0}, {catalog[1], 20}},
             "Platine 1 : à ajuster · titre et artiste absents\nPlatine 2 : ✓ L’été indien · "
             "compteur repéré",
             "idle · Réglage vérifié : platine(s) 2.",
             {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh fixture per case, so alerts, publications, capture counts and tracking state
        // never carry over from the previous case.
        TearDown();
        SetUp();
        trackingOn(layout, {1});
        app->tracking.audibleConfirmed = true;
        show(layout, c.shown);
        // Saved to show that one completed test bumps the generation by exactly one.
        const quint64 generation = app->tracking.generation;
        // Only statuses published after this index count, which drops whatever trackingOn and show
        // published.
        const size_t marked = mark();
        QCoro::waitFor(app->testZones());

        ASSERT_EQ(dialogs.alerts.size(), 1u);
        EXPECT_EQ(dialogs.alerts[0].message, "Test avant prestation");
        EXPECT_EQ(dialogs.alerts[0].informative, c.lines + kAdvice);
        EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{"Compris"});
        // Exactly two statuses: the reading notice when the test starts, then the verdict.
        EXPECT_EQ(publishedSince(marked),
                  (std::vector<QString>{"reading · Test des zones sur votre vraie fenêtre DJ…",
                                        c.published}));
        // A completed test turns tracking off and clears the busy and audible flags, after exactly
        // one capture.
        EXPECT_EQ(app->tracking.testedDecks, c.tested);
        EXPECT_EQ(app->tracking.generation, generation + 1);
        EXPECT_FALSE(app->tracking.enabled);
        EXPECT_FALSE(app->tracking.audibleConfirmed);
        EXPECT_FALSE(app->tracking.busy);
        EXPECT_EQ(hooked.captures, 1);
    }
}

// A deck that is not ready says which of its title, artist and counter the region lacks.
TEST_F(ZoneTest, EachDeckSaysWhatItsRegionLacks) {
    // The three observations come in the order title, artist, counter, so each case picks a subset
    // by index.
    const DeckLayout layout = CalibrationAudit::presets(2);
    // Each case starts from this full set and gives deck 1 only some of it; the expected line
    // names exactly the pieces left out.
    const std::vector<TextObservation> full = deckLines(catalog[0], 10);  // title, artist, counter
    const struct {
        const char* label;
        std::vector<TextObservation> deck1;
        DeckLayout regions;
        QString line;
    } cases[] = {
            {"title and counter",
             {full[0], full[2]},
             layout,
             "Platine 1 : à ajuster · artiste absent"},
            {"artist and counter",
             {full[1], full[2]},
             layout,
             "Platine 1 : à ajuster · titre absent"},
            {"title and artist",
             {full[0], full[1]},
             layout,
             "Platine 1 : à ajuster · compteur absent"},
            {"artist only", {full[1]}, layout, "Platine 1 : à ajuster · titre et compteur absents"},
            {"title inside a longer line",
             {line("Alors on danse (Radio Edit)", {0.05, 0.7, 0.6, 0.2}), full[2]},
             layout,
             "Platine 1 : à ajuster · artiste absent"},
            {"title of one track, artist of another",
             {full[0], line("Joe Dassin", {0.05, 0.45, 0.5, 0.2}), full[2]},
             layout,
             "Platine 1 : à ajuster · titre et artiste lus, mais pas d’un seul et même morceau "
             "de la bibliothèque"},
            {"regions on top of each other", full,
             DeckLayout{{0.0, 0.3, 0.6, 0.6}, {0.1, 0.3, 0.6, 0.6}},
             "Platine 1 : à ajuster · cadre trop superposé à un autre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        // Regions come from the case, so the overlapping pair is the layout that gets tested.
        trackingOn(c.regions, {});
        {
            // The answer is replaced under the script's mutex so it does not race a reading of the
            // script.
            const std::lock_guard lock(script.mutex);
            // Only the region that deckOf maps to deck 1 returns the case's observations; every
            // other region reads nothing.
            script.answer = [regions = c.regions, deck1 = c.deck1](const Rect& region) {
                return deckOf(region, regions) == 1 ? deck1 : std::vector<TextObservation>{};
            };
        }
        QCoro::waitFor(app->testZones());
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        // Only the first line of the informative text, which is deck 1's verdict, is compared.
        EXPECT_EQ(dialogs.alerts[0].informative.section(QLatin1Char('\n'), 0, 0), c.line);
        EXPECT_EQ(lastPublished(), kToAdjust);
    }
}

// Each case tips one condition just past or just inside its limit. calibratedAspect at 1.875 or
// 2.125 still passes, while 1.869, 2.131 and 0.5 fail; a capture that advances nowMs by 6000 ms
// passes and one that advances it by 6001 ms fails. A missing window, an empty image list or a
// scripted reading error also fail.
TEST_F(ZoneTest, FailuresEndWithoutAnAlert) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    const struct {
        const char* label;
        std::function<void()> arrange;
        bool fails;
    } cases[] = {
            {"shape changed by 0.131", [this] { app->tracking.calibratedAspect = 1.869; }, true},
            {"shape changed the other way", [this] { app->tracking.calibratedAspect = 2.131; },
             true},
            {"shape of another ratio", [this] { app->tracking.calibratedAspect = 0.5; }, true},
            {"shape within tolerance", [this] { app->tracking.calibratedAspect = 1.875; }, false},
            {"shape within tolerance the other way",
             [this] { app->tracking.calibratedAspect = 2.125; }, false},
            {"capture and reading over 6000 ms",
             [this] { hooked.onCapture = [this] { nowMs += 6001; }; }, true},
            {"exactly 6000 ms", [this] { hooked.onCapture = [this] { nowMs += 6000; }; }, false},
            {"window gone", [this] { windows.windows.clear(); }, true},
            {"capture failed", [this] { windows.images.clear(); }, true},
            {"reading failed",
             [this] {
                 // Every reading then returns this error instead of observations.
                 script.failure = ErrorValue{"Vision", 3, "recognition failed"};
             },
             true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        trackingOn(layout, {1, 2});
        show(layout, {{catalog[0], 10}, {catalog[1], 20}});
        // Runs after show() so that each case changes a single thing in an otherwise passing
        // setup.
        c.arrange();
        QCoro::waitFor(app->testZones());

        EXPECT_FALSE(app->tracking.busy);
        // A failure yields kImpossible with no alert and no tested deck; a passing case still gets
        // its alert and verifies both decks.
        if (c.fails) {
            EXPECT_TRUE(dialogs.alerts.empty());
            EXPECT_EQ(lastPublished(), kImpossible);
            EXPECT_TRUE(app->tracking.testedDecks.empty());
        } else {
            EXPECT_EQ(dialogs.alerts.size(), 1u);
            EXPECT_EQ(lastPublished(), "idle · Réglage vérifié : platine(s) 1, 2.");
        }
    }
}

// Refused cases must stop before anything is captured: both labels show kPreconditions, nothing is
// published, and the generation is unchanged.
TEST_F(ZoneTest, PreconditionsAndStaleResults) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    const QString kPreconditions =
            "Détectez le logiciel et importez votre bibliothèque avant le test manuel.";
    const struct {
        const char* label;
        std::function<void()> arrange;
    } refused[] = {
            {"busy", [this] { app->tracking.busy = true; }},
            {"no window", [this] { app->invalidateTracking("x", true); }},
            {"regions missing", [this] { app->tracking.regions.pop_back(); }},
            {"no catalog", [this] { app->page.catalog.clear(); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        trackingOn(layout, {1, 2});
        c.arrange();
        const quint64 generation = app->tracking.generation;
        const size_t marked = mark();
        QCoro::waitFor(app->testZones());
        EXPECT_EQ(app->controls.statusLabel->text(), kPreconditions);
        EXPECT_EQ(app->controls.problemLabel->text(), kPreconditions);
        EXPECT_TRUE(publishedSince(marked).empty());
        EXPECT_EQ(app->tracking.generation, generation);
        EXPECT_EQ(hooked.captures, 0);
    }

    // The tracking was invalidated during the capture: the result is dropped without a word.
    TearDown();
    SetUp();
    trackingOn(layout, {1, 2});
    show(layout, {{catalog[0], 10}, {catalog[1], 20}});
    // The invalidation fires inside the capture hook, so the reading completes for a tracking that
    // is no longer current, and the invalidation message stays the last status.
    hooked.onCapture = [this] { app->invalidateTracking("Disposition modifiée.", false); };
    QCoro::waitFor(app->testZones());
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_EQ(lastPublished(), "idle · Disposition modifiée.");
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    EXPECT_FALSE(app->tracking.busy);

    // The deck count changed while the verdict's alert was open: no verdict for the old one.
    TearDown();
    SetUp();
    trackingOn(layout, {1, 2});
    show(layout, {{catalog[0], 10}, {catalog[1], 20}});
    // Runs while the verdict alert is open. Index 2 of the picker, followed by deckCountChanged,
    // changes the deck count, so the alert is still shown once but the last status is the
    // layout-change message.
    dialogs.duringAlert = [this] {
        app->controls.deckCountPicker->setCurrentIndex(2);
        app->deckCountChanged();
    };
    QCoro::waitFor(app->testZones());
    EXPECT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(lastPublished(),
              "idle · Disposition modifiée. Vérifiez les zones avant de démarrer.");
    EXPECT_FALSE(app->tracking.busy);
}

}  // namespace
}  // namespace zix
