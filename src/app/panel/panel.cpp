/*
 * Builds the panel window, wires its controls to the application's actions and lets the DJ switch
 * between its two fold-out sections. buildPanel runs once. It places the tool window from the
 * primary screen's free area, then stacks from top to bottom: the on-air line, the title and
 * settings button, pairing and library, the software picker, the window and first-steps lines, the
 * follow menu, tracking and requests, the hidden requests and settings sections, and the page
 * view, which takes the leftover height. toggleSettings and toggleRequests keep at most one
 * section open, and moveRight shifts the panel within its screen.
 */
#include "app/bridge_app.h"

#include "app/panel/all_workspaces.h"
#include "app/panel/dialogs.h"
#include "app/panel/floating_panel.h"
#include "app/panel/on_air_line.h"
#include "app/panel/panel_geometry.h"
#include "app/panel/panel_style.h"
#include "app/panel/problems.h"
#include "app/panel/setup_line.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <initializer_list>

namespace zix {

namespace {

// A horizontal row of views, leading-aligned, with the given spacing.
QHBoxLayout* row(int spacing, std::initializer_list<QWidget*> views) {
    // The layout has no parent here; it is owned once the caller adds it to another layout.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        layout->addWidget(view);
    }
    // The closing stretch takes the spare width, so the views keep their natural sizes at the
    // leading edge.
    layout->addStretch(1);
    return layout;
}

// A section's rows: inside its scroll area when it has one.
QVBoxLayout* stack(QWidget* section) {
    // A scroll area scrolls only its inner widget, so the rows go into that widget's layout rather
    // than onto the scroll area itself.
    QWidget* owner = section;
    if (auto* scrolling = qobject_cast<QScrollArea*>(section)) {
        owner = scrolling->widget();
    }
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

std::optional<QRect> mainVisibleFrame() {
    // The available geometry leaves out the desktop's panels and taskbars. Without any screen the
    // placement gets nothing.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return screen->availableGeometry();
    }
    return std::nullopt;
}

}  // namespace

void BridgeApp::buildPanel() {
    // A second call does nothing, so controls are never added or connected twice.
    if (controls.panel) {
        return;
    }
    controls.panel = new FloatingPanel;
    controls.panel->setWindowTitle(QStringLiteral("ZIX RAVERER · Live Sidekar"));
    applyDarkAppearance(controls.panel);
    // The minimum size is set before the frame is placed, so the placed frame is held to it.
    const PanelPlacement placement = panelPlacement(mainVisibleFrame());
    controls.panel->setMinimumSize(placement.minimumSize);
    controls.panel->placeFrame(placement.frame);
    // Closing the panel reaches windowWillClose, which ends the application.
    controls.panel->onClose = [this] { windowWillClose(controls.panel); };

    // The root layout holds mainStack_, and every section below goes into mainLayout_, which is
    // installed on that stack.
    auto* root = new QVBoxLayout(controls.panel);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(mainStack_);
    mainLayout_ = new QVBoxLayout(mainStack_);
    mainLayout_->setContentsMargins(9, 9, 9, 7);
    mainLayout_->setSpacing(7);

    // What is on air, above everything that opens and closes.
    mainLayout_->addWidget(controls.onAirLine);

    // Title and settings.
    auto* title = new QLabel(QStringLiteral("ZIX RAVERER  ·  LIVE SIDEKAR"));
    title->setTextFormat(Qt::PlainText);
    // On two lines rather than cut at the narrowest width.
    title->setWordWrap(true);
    title->setFont(systemFont(14, QFont::Bold));
    setLabelColour(title, PanelColors::title());
    connect(controls.settingsButton, &QPushButton::clicked, this, &BridgeApp::toggleSettings);
    fitTitles(controls.settingsButton, {QStringLiteral("Réglages"), QStringLiteral("Masquer")});
    // The title takes the room the button leaves, on one line whenever it fits.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(controls.settingsButton);
    mainLayout_->addLayout(titleRow);

    // Pairing and library.
    auto* pairButton = button(QStringLiteral("Associer l’événement"));
    auto* libraryButton = button(QStringLiteral("Bibliothèque"));
    connect(pairButton, &QPushButton::clicked, this, [this] { pairEvent(); });
    connect(libraryButton, &QPushButton::clicked, this, &BridgeApp::openLibrary);
    mainLayout_->addLayout(row(7, {pairButton, libraryButton}));

    // Software and window detection.
    for (DJSoftware each : allSoftware()) {
        controls.softwarePicker->addItem(name(each));
    }
    // Items were added in allSoftware order, so the position found in that list is also the
    // picker's index for the saved software.
    const auto& cases = allSoftware();
    controls.softwarePicker->setCurrentIndex(static_cast<int>(
            std::find(cases.begin(), cases.end(), setup.software) - cases.begin()));
    connect(controls.softwarePicker, &QComboBox::activated, this, &BridgeApp::softwareChanged);
    auto* detectButton = button(QStringLiteral("Détecter le logiciel"));
    connect(detectButton, &QPushButton::clicked, this, [this] { chooseWindow(); });
    mainLayout_->addLayout(row(7, {controls.softwarePicker, detectButton}));

    // The chosen window, and the first steps while there is none.
    mainLayout_->addWidget(controls.windowLabel);
    mainLayout_->addWidget(controls.firstStepsLabel);
    // Called only after the label is in the layout, so its first visibility follows the pinned
    // window and the stored calibrations.
    refreshFirstSteps();

    // Follow mode and tracking.
    connect(controls.modePicker, &QComboBox::activated, this, &BridgeApp::followMenuChanged);
    setContentTint(controls.trackingButton, PanelColors::accentText());
    // Both titles that toggleDetection can show are given, one per detection state.
    fitTitles(controls.trackingButton, {trackingButtonTitle(false), trackingButtonTitle(true)});
    connect(controls.trackingButton, &QPushButton::clicked, this, &BridgeApp::toggleDetection);
    // The follow menu has a line of its own: beside the button its longest choices would be
    // cut at the narrowest width. The guest requests button shares the button's line.
    mainLayout_->addLayout(row(7, {controls.modePicker}));
    controls.requestsButton->setFont(systemFont(12, QFont::DemiBold));
    setContentTint(controls.requestsButton, PanelColors::accentText());
    connect(controls.requestsButton, &QPushButton::clicked, this, &BridgeApp::toggleRequests);
    mainLayout_->addLayout(row(7, {controls.trackingButton, controls.requestsButton}));

    QVBoxLayout* requests = stack(controls.requestsStack);
    controls.inboxPicker->addItem(
            QStringLiteral("Associez un événement pour recevoir les demandes"));
    connect(controls.inboxPicker, &QComboBox::activated, this, &BridgeApp::inboxSelectionChanged);
    requests->addWidget(controls.inboxPicker);
    auto* acceptButton = button(QStringLiteral("Accepter"));
    auto* queueButton = button(QStringLiteral("En attente"));
    auto* playButton = button(QStringLiteral("Jouée"));
    auto* refuseButton = button(QStringLiteral("Refuser"));
    connect(acceptButton, &QPushButton::clicked, this, &BridgeApp::acceptRequest);
    connect(queueButton, &QPushButton::clicked, this, &BridgeApp::queueRequest);
    connect(playButton, &QPushButton::clicked, this, &BridgeApp::playRequest);
    connect(refuseButton, &QPushButton::clicked, this, &BridgeApp::refuseRequest);
    requests->addLayout(row(5, {acceptButton, queueButton}));
    requests->addLayout(row(5, {playButton, refuseButton}));
    requests->addWidget(controls.inboxLabel);
    controls.inboxNotifications->setChecked(true);
    requests->addWidget(controls.inboxNotifications);
    // Both sections start hidden and are opened with their buttons.
    controls.requestsStack->hide();
    mainLayout_->addWidget(controls.requestsStack);

    // Setup line, and the problems line under it.
    mainLayout_->addWidget(controls.setupLabel);
    mainLayout_->addWidget(controls.problemLabel);
    connect(controls.resumeButton, &QPushButton::clicked, this, &BridgeApp::resumeTracking);
    mainLayout_->addWidget(controls.resumeButton, 0, Qt::AlignLeft);
    watchPanelActivity(*this);

    // Settings.
    QVBoxLayout* settings = stack(controls.settingsStack);
    auto* calibrateButton = button(QStringLiteral("Réglage manuel"));
    auto* testButton = button(QStringLiteral("Tester le réglage"));
    connect(calibrateButton, &QPushButton::clicked, this, [this] { calibrate(); });
    connect(testButton, &QPushButton::clicked, this, [this] { testZones(); });
    settings->addLayout(row(7, {calibrateButton, testButton}));

    for (const char* item : {"1 platine", "2 platines", "3 platines", "4 platines"}) {
        controls.deckCountPicker->addItem(QString::fromUtf8(item));
    }
    // The items run from one deck upward, so a saved count of 2 selects index 1, "2 platines".
    controls.deckCountPicker->setCurrentIndex(setup.deckCount - 1);
    connect(controls.deckCountPicker, &QComboBox::activated, this, &BridgeApp::deckCountChanged);
    auto* rightButton = button(QStringLiteral("À droite"));
    auto* demoButton = button(QStringLiteral("Démo"));
    connect(rightButton, &QPushButton::clicked, this, &BridgeApp::moveRight);
    connect(demoButton, &QPushButton::clicked, this, &BridgeApp::loadDemo);
    settings->addLayout(row(7, {controls.deckCountPicker, rightButton, demoButton}));

    controls.audibleToggle->setToolTip(
            QStringLiteral("Option avancée : un adaptateur externe doit fournir la platine "
                           "audible. Sans adaptateur, choisissez la platine à suivre."));
    connect(controls.audibleToggle, &QCheckBox::clicked, this, &BridgeApp::audibleChanged);
    auto* signalButton = button(QStringLiteral("Adaptateur…"));
    connect(signalButton, &QPushButton::clicked, this, [this] { configureSignal(); });
    settings->addLayout(row(7, {controls.audibleToggle, signalButton}));

    controls.audioSourcePicker->addItem(QStringLiteral("Son du logiciel choisi"));
    controls.audioSourcePicker->addItem(QStringLiteral("Sortie système"));
    connect(controls.audioButton, &QPushButton::clicked, this, [this] { toggleAudioMonitor(); });
    settings->addLayout(row(7, {controls.audioSourcePicker, controls.audioButton}));
    settings->addWidget(controls.audioLabel);
    settings->addWidget(controls.audioMeter);

    auto* journalButton = button(QStringLiteral("Journal"));
    connect(journalButton, &QPushButton::clicked, this, &BridgeApp::showDiagnostics);
    settings->addWidget(journalButton, 0, Qt::AlignLeft);
    settings->addWidget(controls.statusLabel);
    settings->addWidget(controls.connectionLabel);

    auto* reloadButton = button(QStringLiteral("Recharger"));
    auto* addressButton = button(QStringLiteral("Adresse…"));
    auto* guideButton = button(QStringLiteral("Guide"));
    connect(reloadButton, &QPushButton::clicked, this, &BridgeApp::reloadSidekar);
    connect(addressButton, &QPushButton::clicked, this, &BridgeApp::configureAddress);
    connect(guideButton, &QPushButton::clicked, this, &BridgeApp::openGuide);
    settings->addLayout(row(7, {reloadButton, addressButton, guideButton}));
    controls.settingsStack->hide();
    mainLayout_->addWidget(controls.settingsStack);

    // The page, filling what is left; every full-width line above is as wide as it.
    controls.web = createPageView();
    controls.web->setMinimumHeight(200);
    mainLayout_->addWidget(controls.web, 1);

    installAudioCallbacks();
    rebuildFollowModes();

    // The one menu item: quit, from the keyboard or the panel's context menu.
    quitAction_ = new QAction(QStringLiteral("Quitter ZIX Sidekare"), controls.panel);
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    // The queued connection lets the shortcut or menu handler return before the event loop is
    // asked to quit. The application shortcut context makes Ctrl+Q work whichever of the
    // application's windows has focus.
    connect(quitAction_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    controls.panel->addAction(quitAction_);
    // The settings from the keyboard too (Ctrl+,), as desktop programs open theirs.
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), controls.panel);
    connect(settingsKey, &QShortcut::activated, this, &BridgeApp::toggleSettings);
    // The context menu lists the panel's actions, and the quit action is the only one added.
    controls.panel->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Done while the panel is still hidden, before it is first shown.
    joinAllWorkspaces(controls.panel);
    // Done last, once the panel exists, so that file panels have a window to attach to.
    platform.dialogs->setParentWindow(controls.panel);
}

void BridgeApp::windowWillClose(QWidget* window) {
    // A tool window's closing does not end the event loop by itself.
    if (window && window == controls.panel) {
        QCoreApplication::quit();
    }
}

void BridgeApp::toggleSettings() {
    // Flips the settings section. Opening it closes the requests section and refreshes the
    // requests button, and the settings button shows "Masquer" while the section is open.
    controls.settingsStack->setVisible(controls.settingsStack->isHidden());
    if (!controls.settingsStack->isHidden()) {
        controls.requestsStack->hide();
        refreshRequestsButton();
    }
    controls.settingsButton->setText(controls.settingsStack->isHidden()
                                             ? QStringLiteral("Réglages")
                                             : QStringLiteral("Masquer"));
}

void BridgeApp::toggleRequests() {
    // Flips the requests section. Opening it closes settings and resets the settings button's
    // title; the requests button is refreshed in both directions.
    controls.requestsStack->setVisible(controls.requestsStack->isHidden());
    if (!controls.requestsStack->isHidden()) {
        controls.settingsStack->hide();
        controls.settingsButton->setText(QStringLiteral("Réglages"));
    }
    refreshRequestsButton();
}

void BridgeApp::moveRight() {
    // The panel's own screen is preferred, then the primary one; with neither, the panel stays
    // where it is.
    const QScreen* screen = controls.panel->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // Works with the outer frame, so the title bar and borders count toward the placement within
    // the screen's free area.
    const QRect target = movedRight(controls.panel->outerFrame(), screen->availableGeometry());
    // A window's position is that of its outer frame.
    controls.panel->move(target.topLeft());
}

}  // namespace zix
