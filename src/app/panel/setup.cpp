#include "app/bridge_app.h"
#include "app/panel/setup_line.h"
#include "app/tracking/tracking_resume.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace zix {

FollowMode BridgeApp::followMode() const {
    const int index = controls.modePicker->currentIndex();
    if (index < 0 || index >= static_cast<int>(setup.followModes.size())) {
        return FollowMode::deck1;
    }
    return setup.followModes[static_cast<size_t>(index)];
}

void BridgeApp::softwareChanged() {
    const int index = controls.softwarePicker->currentIndex();
    const auto& cases = allSoftware();
    if (index < 0 || index >= static_cast<int>(cases.size())) {
        return;
    }
    setup.software = cases[static_cast<size_t>(index)];
    tracking.launchChoicePending = false;  // the DJ's own choice
    rebuildFollowModes();
    invalidateTracking(
            name(setup.software) + QStringLiteral(" · recherche automatique de sa fenêtre…"), true);
    // The window choice runs as its own main-thread task, after this action returns.
    QTimer::singleShot(0, this, [self = QPointer<BridgeApp>(this)] {
        if (self) {
            self->autoChooseWindow();
        }
    });
}

void BridgeApp::deckCountChanged() {
    setup.deckCount = controls.deckCountPicker->currentIndex() + 1;
    rebuildFollowModes();
    invalidateTracking(
            QStringLiteral("Disposition modifiée. Vérifiez les zones avant de démarrer."), false);
    tracking.forgetRegions();
    restoreCalibration();
    // The restored regions change what the setup line says.
    refreshSetup();
}

void BridgeApp::followMenuChanged() {
    // While tracking, a deck whose region already read well is followed from the next tick
    // on, with the engine's memory kept; the cycle in flight for the old choice is dropped.
    if (tracking.enabled && !controls.audibleToggle->isChecked() &&
        followedDecksConfirmed(setup.deckCount, false, followMode(), tracking.testedDecks)) {
        ++tracking.generation;
        tracking.audibleConfirmed = false;
        refreshSetup();
        return;
    }
    modeChanged();
}

void BridgeApp::modeChanged() {
    stopTracking();
    publish({QStringLiteral("idle"), std::nullopt, std::nullopt,
             QStringLiteral("Nouvelle platine choisie. Testez ses zones puis relancez le suivi.")});
}

void BridgeApp::rebuildFollowModes() {
    setup.followModes = availableFollowModes(setup.software, setup.deckCount);
    // Refilling the menu is not a choice of the DJ.
    const QSignalBlocker blocker(controls.modePicker);
    controls.modePicker->clear();
    for (FollowMode mode : setup.followModes) {
        controls.modePicker->addItem(followModeTitle(mode));
    }
    // The playing deck by default, also for rekordbox (not MASTER).
    const auto playing =
            std::find(setup.followModes.begin(), setup.followModes.end(), FollowMode::playing);
    if (playing != setup.followModes.end()) {
        controls.modePicker->setCurrentIndex(static_cast<int>(playing - setup.followModes.begin()));
    }
}

void BridgeApp::refreshSetup() {
    controls.trackingButton->setText(trackingButtonTitle(tracking.enabled));
    if (tracking.enabled) {
        resolveProblem(trackingPausedKey);
    }
    SetupFacts facts;
    facts.catalogSize = static_cast<int>(page.catalog.size());
    facts.windowChosen = tracking.selectedTarget.has_value();
    facts.software = setup.software;
    facts.regionCount = static_cast<int>(tracking.regions.size());
    facts.deckCount = setup.deckCount;
    facts.testedDecks = tracking.testedDecks;
    facts.audibleOn = controls.audibleToggle->isChecked();
    facts.followed = followMode();
    facts.enabled = tracking.enabled;
    if (controls.modePicker->currentIndex() >= 0) {
        facts.selectedFollowTitle = controls.modePicker->currentText();
    }
    controls.setupLabel->setText(setupLineText(facts));
    refreshFirstSteps();
}

}  // namespace zix
