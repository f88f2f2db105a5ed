#include "app/bridge_app.h"
#include "app/panel/setup_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace zix {

FollowMode BridgeApp::followMode() const {
    const int index = modePicker->currentIndex();
    if (index < 0 || index >= static_cast<int>(followModes.size())) {
        return FollowMode::deck1;
    }
    return followModes[static_cast<size_t>(index)];
}

void BridgeApp::softwareChanged() {
    const int index = softwarePicker->currentIndex();
    const auto& cases = allSoftware();
    if (index < 0 || index >= static_cast<int>(cases.size())) {
        return;
    }
    software = cases[static_cast<size_t>(index)];
    rebuildFollowModes();
    invalidateTracking(name(software) + QStringLiteral(" · recherche automatique de sa fenêtre…"),
                       true);
    // The window choice runs as its own main-thread task, after this action returns.
    QTimer::singleShot(0, this, [self = QPointer<BridgeApp>(this)] {
        if (self) {
            self->autoChooseWindow();
        }
    });
}

void BridgeApp::deckCountChanged() {
    deckCount = deckCountPicker->currentIndex() + 1;
    rebuildFollowModes();
    invalidateTracking(
            QStringLiteral("Disposition modifiée. Vérifiez les zones avant de démarrer."), false);
    regions.clear();
    calibratedAspect = 0;
    restoreCalibration();
}

void BridgeApp::modeChanged() {
    enabled = false;
    engine.reset();
    ++generation;
    ++calibrationRevision;
    audibleConfirmed = false;
    if (calibrationWindow) {
        calibrationWindow->close();
    }
    calibrationWindow = nullptr;
    publish({QStringLiteral("idle"), std::nullopt, std::nullopt,
             QStringLiteral("Nouvelle platine choisie. Testez ses zones puis relancez le suivi.")});
}

void BridgeApp::rebuildFollowModes() {
    followModes = availableFollowModes(software, deckCount);
    // Refilling the menu is not a choice of the DJ.
    const QSignalBlocker blocker(modePicker);
    modePicker->clear();
    for (FollowMode mode : followModes) {
        modePicker->addItem(followModeTitle(mode));
    }
    const auto deck1 = std::find(followModes.begin(), followModes.end(), FollowMode::deck1);
    if (deck1 != followModes.end()) {
        modePicker->setCurrentIndex(static_cast<int>(deck1 - followModes.begin()));
    }
}

void BridgeApp::refreshSetup() {
    trackingButton->setText(trackingButtonTitle(enabled));
    SetupFacts facts;
    facts.catalogSize = static_cast<int>(catalog.size());
    facts.windowChosen = selectedTarget.has_value();
    facts.software = software;
    facts.regionCount = static_cast<int>(regions.size());
    facts.deckCount = deckCount;
    facts.testedDecks = testedDecks;
    facts.audibleOn = audibleToggle->isChecked();
    facts.followed = followMode();
    facts.enabled = enabled;
    if (modePicker->currentIndex() >= 0) {
        facts.selectedFollowTitle = modePicker->currentText();
    }
    setupLabel->setText(setupLineText(facts));
}

}  // namespace zix
