/*
 * Tests the panel's setup menus (software, deck count and follow mode) and what each choice does
 * to the tracking state. A software change forgets the window and calibration, a deck-count change
 * restores or clears the stored regions for that count, and a mode change stops tracking. The
 * fixture supplies the app, `chooseWindow`, `makeApp`, a settings file in a temporary folder and
 * `selectFollowMode`. Menus are changed through `choose`, so the app sees what a user's pick would
 * give it. The last test checks `setupLineText` directly, one condition per row.
 */
#include "app/panel/floating_panel.h"
#include "app/panel/setup_line.h"
#include "app_fixture.h"
#include "profiles/calibration_store.h"

#include <QSignalSpy>
#include <QStringList>
#include <QWheelEvent>

namespace zix {
namespace {

using SetupTest = AppFixture;

// Returns the menu's item titles in display order, so a whole menu can be compared at once.
QStringList items(const QComboBox* picker) {
    QStringList titles;
    for (int i = 0; i < picker->count(); ++i) {
        titles << picker->itemText(i);
    }
    return titles;
}

// `setCurrentIndex` alone never emits `activated`, which Qt emits only for a user's choice.
// Emitting it by hand reproduces a DJ's pick, which the tests expect the app to react to.
void choose(QComboBox* picker, int index) {
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// Makes `count` distinct tracks, so the setup line reads "N titres".
std::vector<CatalogTrack> someTracks(int count) {
    std::vector<CatalogTrack> tracks;
    for (int i = 0; i < count; ++i) {
        tracks.push_back({QString::number(i), QStringLiteral("Titre %1").arg(i), "Artiste"});
    }
    return tracks;
}

// By default Rekordbox is chosen, with two decks (index 1). Its follow menu has the MASTER entry
// first and follows the playing deck.
TEST_F(SetupTest, PickersStartOnRekordboxTwoDecksAndDeckOne) {
    EXPECT_EQ(items(app->controls.softwarePicker),
              (QStringList{"Rekordbox", "Serato DJ Pro / Lite", "VirtualDJ", "Traktor Pro", "djay",
                           "Mixxx", "DJUCED", "Autre logiciel"}));
    EXPECT_EQ(app->controls.softwarePicker->currentIndex(), 0);
    EXPECT_EQ(items(app->controls.deckCountPicker),
              (QStringList{"1 platine", "2 platines", "3 platines", "4 platines"}));
    EXPECT_EQ(app->controls.deckCountPicker->currentIndex(), 1);
    EXPECT_EQ(items(app->controls.modePicker),
              (QStringList{"MASTER de synchronisation", "Suivre la platine en lecture",
                           "Suivre la platine 1", "Suivre la platine 2"}));
    EXPECT_EQ(app->controls.modePicker->currentText(), "Suivre la platine en lecture");
    EXPECT_EQ(app->followMode(), FollowMode::playing);
}

// `preselect` is called on a fresh app before `buildPanel`, so the menus are built already showing
// Mixxx and three decks. Mixxx has no MASTER entry. The journal gets no diagnostic and the status
// keeps its first text.
TEST_F(SetupTest, CommandLineChoicesAreInPlaceBeforeLaunchWithoutAMessage) {
    std::unique_ptr<BridgeApp> chosen = makeApp();
    chosen->preselect(DJSoftware::mixxx, 3);
    chosen->buildPanel();
    EXPECT_EQ(chosen->setup.software, DJSoftware::mixxx);
    EXPECT_EQ(chosen->setup.deckCount, 3);
    EXPECT_EQ(chosen->controls.softwarePicker->currentText(), "Mixxx");
    EXPECT_EQ(chosen->controls.deckCountPicker->currentText(), "3 platines");
    EXPECT_EQ(items(chosen->controls.modePicker),
              (QStringList{"Suivre la platine en lecture", "Suivre la platine 1",
                           "Suivre la platine 2", "Suivre la platine 3"}));
    EXPECT_TRUE(chosen->journal.diagnostics.empty());
    EXPECT_EQ(chosen->controls.statusLabel->text(),
              "Bêta Linux · choisissez votre logiciel et sa fenêtre");
}

// Tries every software with one to four decks, and deck index is count minus one. For Rekordbox
// with 3 decks the menu is MASTER, playing, deck 1, deck 2, deck 3, which is 5 entries.
// `setup.followModes` has one entry per menu item. Every change brings the selection back to the
// playing deck.
TEST_F(SetupTest, FollowMenuForEverySoftwareAndDeckCount) {
    for (size_t s = 0; s < allSoftware().size(); ++s) {
        choose(app->controls.softwarePicker, static_cast<int>(s));
        for (int decks = 1; decks <= 4; ++decks) {
            choose(app->controls.deckCountPicker, decks - 1);
            QStringList expected;
            if (allSoftware()[s] == DJSoftware::rekordbox) {
                expected << "MASTER de synchronisation";
            }
            expected << "Suivre la platine en lecture";
            for (int deck = 1; deck <= decks; ++deck) {
                expected << QStringLiteral("Suivre la platine %1").arg(deck);
            }
            // Names the software and deck count in any failure, since the loop runs 32
            // combinations.
            SCOPED_TRACE(rawValue(allSoftware()[s]).toStdString() + " " + std::to_string(decks));
            EXPECT_EQ(app->setup.software, allSoftware()[s]);
            EXPECT_EQ(app->setup.deckCount, decks);
            EXPECT_EQ(items(app->controls.modePicker), expected);
            EXPECT_EQ(app->controls.modePicker->currentText(), "Suivre la platine en lecture");
            EXPECT_EQ(app->followMode(), FollowMode::playing);
            EXPECT_EQ(app->setup.followModes.size(), static_cast<size_t>(expected.size()));
        }
    }
}

// Index 0 is MASTER under the default Rekordbox setup. With no selection (index -1), the follow
// mode falls back to deck 1.
TEST_F(SetupTest, FollowModeFallsBackToDeckOneOutsideTheList) {
    choose(app->controls.modePicker, 0);
    EXPECT_EQ(app->followMode(), FollowMode::master);
    app->controls.modePicker->setCurrentIndex(-1);
    EXPECT_EQ(app->followMode(), FollowMode::deck1);
}

// Fills in every piece of tracking state, then changes software. Each piece must be cleared.
// `generation` and `calibrationRevision` each go up by exactly one, and the status note is also
// journalled after the "idle" state.
TEST_F(SetupTest, SoftwareChangeInvalidatesTrackingAndForgetsTheWindow) {
    chooseWindow();
    app->tracking.enabled = true;
    app->tracking.regions = {{0, 0.5, 1, 0.5}, {0, 0, 1, 0.5}};
    app->tracking.calibratedAspect = 1.6;
    app->tracking.testedDecks = {1, 2};
    app->setup.signalURL = QStringLiteral("/tmp/a.zixlive");
    app->controls.windowLabel->setText("Mixxx · détecté automatiquement");
    // Kept so the test can require an increase of exactly one after the change.
    const quint64 generation = app->tracking.generation;
    const quint64 revision = app->tracking.calibrationRevision;

    choose(app->controls.softwarePicker, 5);  // Mixxx

    EXPECT_EQ(app->setup.software, DJSoftware::mixxx);
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.selectedTarget.has_value());
    EXPECT_FALSE(app->tracking.windowID.has_value());
    EXPECT_TRUE(app->tracking.selectedApplicationName.isEmpty());
    EXPECT_FALSE(app->setup.signalURL.has_value());
    EXPECT_TRUE(app->tracking.regions.empty());
    EXPECT_EQ(app->tracking.calibratedAspect, 0);
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->tracking.calibrationRevision, revision + 1);
    EXPECT_EQ(app->controls.windowLabel->text(), "Aucune fenêtre DJ sélectionnée");
    const QString note = QStringLiteral("Mixxx · recherche automatique de sa fenêtre…");
    EXPECT_EQ(app->controls.statusLabel->text(), note);
    ASSERT_FALSE(app->journal.diagnostics.empty());
    EXPECT_TRUE(app->journal.diagnostics.back().endsWith(" · idle · " + note));
    EXPECT_EQ(items(app->controls.modePicker),
              (QStringList{"Suivre la platine en lecture", "Suivre la platine 1",
                           "Suivre la platine 2"}));
}

// Index 2 means three decks. Nothing is stored for three, so the two old regions and the aspect
// are dropped. Zero regions for three decks makes the setup line report a profile being prepared.
TEST_F(SetupTest, DeckCountChangeClearsRegionsWhenNoneIsStored) {
    chooseWindow();
    app->page.catalog = someTracks(3);
    app->tracking.regions = {{0, 0.5, 1, 0.5}, {0, 0, 1, 0.5}};
    app->tracking.calibratedAspect = 1.6;

    choose(app->controls.deckCountPicker, 2);

    EXPECT_EQ(app->setup.deckCount, 3);
    EXPECT_TRUE(app->tracking.regions.empty());
    EXPECT_EQ(app->tracking.calibratedAspect, 0);
    EXPECT_TRUE(app->tracking.selectedTarget.has_value());  // the window stays chosen
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Disposition modifiée. Vérifiez les zones avant de démarrer.");
    EXPECT_EQ(app->controls.setupLabel->text(), "3 titres · Préparation du profil automatique…");
}

// A calibration is stored under Mixxx, the application id and three decks, and the later
// deck-count change must find it. The window is chosen again after the software change because
// that change forgets it.
TEST_F(SetupTest, DeckCountChangeRestoresTheCalibrationStoredForTheNewCount) {
    chooseWindow(QStringLiteral("org.mixxx.Mixxx"));
    choose(app->controls.softwarePicker, 5);  // Mixxx; this forgets the window
    chooseWindow(QStringLiteral("org.mixxx.Mixxx"));
    // Three regions, matching the three-deck count, with an aspect of 1.75.
    const DJCalibration stored{{{0, 0.6, 0.5, 0.3}, {0.5, 0.6, 0.5, 0.3}, {0, 0.1, 0.5, 0.3}},
                               1.75};
    {
        // Written through its own store, as the calibration editor would.
        QSettings writer(folder.filePath("settings.ini"), QSettings::IniFormat);
        CalibrationStore store(writer);
        // Saving must succeed, or nothing would be there to restore.
        ASSERT_TRUE(saveCalibration(store, DJSoftware::mixxx, "org.mixxx.Mixxx", 3, stored));
    }
    // `QSettings::sync` also reloads what another `QSettings` object wrote to the same file, so
    // the app sees the stored calibration.
    settings->sync();
    app->page.catalog = someTracks(3);
    // These values differ from the stored ones, so a restore is visible in the checks below.
    app->tracking.regions = {{0, 0.5, 1, 0.5}, {0, 0, 1, 0.5}};
    app->tracking.calibratedAspect = 1.2;

    choose(app->controls.deckCountPicker, 2);

    EXPECT_EQ(app->tracking.regions, stored.regions());
    EXPECT_DOUBLE_EQ(app->tracking.calibratedAspect, 1.75);
    // The setup line speaks of the restored regions, not of a profile being prepared.
    EXPECT_EQ(app->controls.setupLabel->text(),
              "3 titres · Détection automatique en cours · affichez un titre chargé.");

    // Back to two decks: nothing is stored for two, so nothing stays.
    choose(app->controls.deckCountPicker, 1);
    // The regions and aspect restored for three decks do not carry over to two.
    EXPECT_TRUE(app->tracking.regions.empty());
    EXPECT_EQ(app->tracking.calibratedAspect, 0);
}

// A stray wheel turn over a set-up menu changes nothing unless the DJ gave it focus.
TEST_F(SetupTest, SetUpMenusIgnoreTheWheelWithoutFocus) {
    // The window is chosen first, so the final check shows that no software change happened.
    chooseWindow();
    app->controls.panel->show();
    for (QComboBox* menu :
         {app->controls.softwarePicker, app->controls.deckCountPicker, app->controls.modePicker}) {
        SCOPED_TRACE(menu->currentText().toStdString());
        const int before = menu->currentIndex();
        QSignalSpy activated(menu, &QComboBox::activated);
        ASSERT_FALSE(menu->hasFocus());
        // An angle delta of -120 is one standard wheel notch downward. It is sent straight to the
        // menu, which does not have focus.
        QWheelEvent wheel(QPointF(5, 5), menu->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(menu, &wheel);
        EXPECT_EQ(menu->currentIndex(), before);
        EXPECT_EQ(activated.count(), 0);
        // With strong focus, a menu gets focus from a tab or a click but never from the wheel.
        EXPECT_EQ(menu->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_TRUE(app->tracking.selectedTarget.has_value());
}

// With the default Rekordbox and two decks, index 3 is deck 2 (after MASTER, playing and deck 1).
// Changing the mode stops tracking, drops the audible confirmation and bumps both counters.
TEST_F(SetupTest, ModeChangeStopsTrackingAndAsksForATest) {
    app->tracking.enabled = true;
    app->tracking.audibleConfirmed = true;
    const quint64 generation = app->tracking.generation;
    const quint64 revision = app->tracking.calibrationRevision;
    choose(app->controls.modePicker, 3);
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.audibleConfirmed);
    EXPECT_EQ(app->followMode(), FollowMode::deck2);
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->tracking.calibrationRevision, revision + 1);
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Nouvelle platine choisie. Testez ses zones puis relancez le suivi.");
}

// Steps the app through its states and reads the setup line after each `refreshSetup` call. The
// order goes from an empty catalog, to no window found, to tracking active. Switching the audible
// toggle on then requires every deck to be tested, so with only deck 1 tested the line goes back
// to detection even though tracking is still enabled.
TEST_F(SetupTest, RefreshSetupFollowsTheApplicationState) {
    app->refreshSetup();
    EXPECT_TRUE(app->controls.setupLabel->text().startsWith("Catalogue : 0 titre."));
    app->page.catalog = someTracks(12);
    app->refreshSetup();
    EXPECT_EQ(app->controls.setupLabel->text(), "12 titres · Recherche automatique de Rekordbox.");
    chooseWindow();
    app->tracking.regions = {{0, 0.5, 1, 0.5}, {0, 0, 1, 0.5}};
    app->tracking.testedDecks = {1};
    app->tracking.enabled = true;
    // Follows deck 1, the only tested deck, so the line can report tracking as active.
    selectFollowMode(FollowMode::deck1);
    app->refreshSetup();
    EXPECT_EQ(app->controls.setupLabel->text(),
              "12 titres · Suivi automatique actif · Suivre la platine 1");
    EXPECT_EQ(app->controls.trackingButton->text(), "Arrêter le suivi");
    app->controls.audibleToggle->setChecked(true);  // every deck is then required
    app->refreshSetup();
    EXPECT_EQ(app->controls.setupLabel->text(),
              "12 titres · Détection automatique en cours · affichez un titre chargé.");
    app->tracking.enabled = false;
    app->tracking.testedDecks = {1, 2};
    app->refreshSetup();
    // With both decks tested and tracking off, the profile counts as recognised and the button
    // offers to start.
    EXPECT_EQ(app->controls.setupLabel->text(), "12 titres · Profil reconnu · démarrez le suivi.");
    EXPECT_EQ(app->controls.trackingButton->text(), "Démarrer le suivi");
}

// One case: a failure label, the facts given, and the exact line expected.
struct SetupRow {
    const char* label;
    SetupFacts facts;
    const char* expected;
};

// `base` describes a recognised setup: Serato, two regions for two decks, with deck 2 followed and
// tested. Each row changes one condition, so it shows which condition decides the text.
TEST(SetupLine, OneRowPerCondition) {
    SetupFacts base;
    base.catalogSize = 1;
    base.windowChosen = true;
    base.software = DJSoftware::serato;
    base.regionCount = 2;
    base.deckCount = 2;
    base.testedDecks = {2};
    base.followed = FollowMode::deck2;
    base.selectedFollowTitle = QStringLiteral("Suivre la platine 2");

    // Each row gets its own copy of `base`, so one row's change never leaks into the next.
    auto with = [&](auto change) {
        SetupFacts facts = base;
        change(facts);
        return facts;
    };
    const std::vector<SetupRow> rows = {
            {"empty catalog", with([](SetupFacts& f) { f.catalogSize = 0; }),
             "Catalogue : 0 titre. Chargez le Sidekar puis importez votre bibliothèque dans "
             "cette fenêtre, ou associez votre événement."},
            {"no window", with([](SetupFacts& f) { f.windowChosen = false; }),
             "1 titres · Recherche automatique de Serato DJ Pro / Lite."},
            {"no window of another software", with([](SetupFacts& f) {
                 f.windowChosen = false;
                 // Another software has no name to show, so its search is worded generically.
                 f.software = DJSoftware::other;
             }),
             "1 titres · Recherche automatique d’un autre logiciel."},
            {"regions differ", with([](SetupFacts& f) { f.regionCount = 1; }),
             "1 titres · Préparation du profil automatique…"},
            {"followed deck untested", with([](SetupFacts& f) { f.testedDecks = {1}; }),
             "1 titres · Détection automatique en cours · affichez un titre chargé."},
            {"master needs every deck",
             with([](SetupFacts& f) { f.followed = FollowMode::master; }),
             "1 titres · Détection automatique en cours · affichez un titre chargé."},
            {"audible needs every deck", with([](SetupFacts& f) { f.audibleOn = true; }),
             "1 titres · Détection automatique en cours · affichez un titre chargé."},
            {"tracking on", with([](SetupFacts& f) { f.enabled = true; }),
             "1 titres · Suivi automatique actif · Suivre la platine 2"},
            {"tracking on without selection", with([](SetupFacts& f) {
                 f.enabled = true;
                 // With no selected menu title, the active line falls back to "platine choisie".
                 f.selectedFollowTitle.reset();
             }),
             "1 titres · Suivi automatique actif · platine choisie"},
            {"recognised", base, "1 titres · Profil reconnu · démarrez le suivi."},
            {"master with every deck tested", with([](SetupFacts& f) {
                 f.followed = FollowMode::master;
                 // MASTER counts as recognised only when every deck has been tested.
                 f.testedDecks = {1, 2};
             }),
             "1 titres · Profil reconnu · démarrez le suivi."},
            {"the playing deck needs one deck, any", with([](SetupFacts& f) {
                 f.followed = FollowMode::playing;
                 // Following the playing deck needs at least one tested deck, whichever it is.
                 f.testedDecks = {2};
             }),
             "1 titres · Profil reconnu · démarrez le suivi."},
            {"the playing deck with no deck tested", with([](SetupFacts& f) {
                 f.followed = FollowMode::playing;
                 // Following the playing deck with no deck tested means detection is still
                 // running.
                 f.testedDecks = {};
             }),
             "1 titres · Détection automatique en cours · affichez un titre chargé."},
    };
    // The row label is printed on failure, so the failing condition is named.
    for (const SetupRow& row : rows) {
        EXPECT_EQ(setupLineText(row.facts), QString::fromUtf8(row.expected)) << row.label;
    }
}

}  // namespace
}  // namespace zix
