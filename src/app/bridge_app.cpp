#include "app/bridge_app.h"

#include "app/dialogs.h"
#include "app/floating_panel.h"
#include "app/page_host.h"
#include "app/panel_style.h"
#include "capture/audio/audio_monitor.h"
#include "capture/audio/audio_source.h"
#include "capture/windows/window_source.h"
#include "profiles/calibration_store.h"
#include "service/guest_request.h"
#include "service/source_address.h"
#include "signal/audible_signal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

namespace zix {

namespace {

QComboBox* makePicker() {
    auto* picker = new QComboBox;
    picker->setFont(systemFont(12));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return picker;
}

}  // namespace

BridgeApp::BridgeApp(Platform services, QObject* parent)
    : QObject(parent), platform(std::move(services)) {
    Q_ASSERT(platform.dialogs);
    sourceURL = initialSourceURL(platform.previewOrigin);
    if (platform.audio) {
        audioMonitor = std::make_unique<AudioMonitor>(std::move(platform.audio));
    }
    recognitionPool = new QThreadPool(this);
    recognitionPool->setThreadPriority(QThread::LowPriority);
    // At most four regions are read at once, and each worker keeps a ~20 MB recogniser.
    recognitionPool->setMaxThreadCount(4);
    pageHost = std::make_unique<PageHost>();
    createControls();
}

BridgeApp::~BridgeApp() {
    if (timer) {
        timer->stop();
    }
    recognitionPool->waitForDone();
    if (calibrationWindow) {
        delete calibrationWindow.data();
    }
    // The panel owns every control once built; before that they have no parent.
    if (panel) {
        delete panel;
    } else {
        delete mainStack_;
    }
}

void BridgeApp::createControls() {
    // Every control exists from creation on; buildPanel places them. They start inside the
    // main stack so that they have an owner before the panel exists.
    mainStack_ = new QWidget;

    statusLabel = makeLabel(QStringLiteral("Bêta Mac · choisissez votre logiciel et sa fenêtre"),
                            12, PanelColors::secondary());
    connectionLabel =
            makeLabel(QStringLiteral("Connexion à ZIX RAVERER…"), 11, PanelColors::secondary());
    audioLabel = makeLabel(QStringLiteral("Audio local : non testé"), 12, PanelColors::secondary());
    audioSourcePicker = makePicker();
    audioButton = new QPushButton(QStringLiteral("Tester le son"));
    audioButton->setAutoDefault(false);
    inboxPicker = makePicker();
    inboxPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    inboxLabel = makeLabel(QStringLiteral("Demandes invités : associez un événement"), 11,
                           PanelColors::secondary());
    inboxNotifications = new QCheckBox(QStringLiteral("Alerte nouvelles demandes"));
    requestsButton = button(QStringLiteral("Demandes invités"));
    settingsButton = button(QStringLiteral("Réglages"));
    trackingButton = button(QStringLiteral("Démarrer le suivi"));
    requestsStack = new QWidget;
    settingsStack = new QWidget;
    setupLabel = makeLabel(QStringLiteral("Détection automatique en attente du logiciel DJ."), 12,
                           PanelColors::label());
    setupLabel->setFont(systemFont(12, QFont::Medium));
    modePicker = makePicker();
    softwarePicker = makePicker();
    deckCountPicker = makePicker();
    audibleToggle = new QCheckBox(QStringLiteral("Auto · adaptateur local"));
    windowLabel = makeLabel(QStringLiteral("Aucune fenêtre DJ sélectionnée"), 11,
                            PanelColors::secondary());

    for (QWidget* control : std::initializer_list<QWidget*>{
                 statusLabel, connectionLabel, audioLabel, audioSourcePicker, audioButton,
                 inboxPicker, inboxLabel, inboxNotifications, requestsButton, settingsButton,
                 trackingButton, requestsStack, settingsStack, setupLabel, modePicker,
                 softwarePicker, deckCountPicker, audibleToggle, windowLabel}) {
        control->setParent(mainStack_);
    }
}

void BridgeApp::preselect(DJSoftware chosenSoftware, int chosenDeckCount) {
    software = chosenSoftware;
    deckCount = chosenDeckCount;
    const auto& cases = allSoftware();
    const auto found = std::find(cases.begin(), cases.end(), software);
    if (softwarePicker->count() == static_cast<int>(cases.size())) {
        softwarePicker->setCurrentIndex(static_cast<int>(found - cases.begin()));
    }
    if (deckCountPicker->count() == 4) {
        deckCountPicker->setCurrentIndex(deckCount - 1);
    }
    if (panel) {
        rebuildFollowModes();
        refreshSetup();
    }
}

void BridgeApp::launch() {
    buildPanel();
    panel->show();
    panel->raise();
    loadPage();
    chooseWindowAfterLaunch();
    refreshRequestsButton();
    startTimers();
}

void BridgeApp::chooseWindowAfterLaunch() {
    // A timer owned by the application object, not a suspended coroutine: when the object
    // goes first, nothing is left waiting (a coroutine frame would never be resumed or freed).
    QTimer::singleShot(std::chrono::milliseconds(800), this, [this] { autoChooseWindow(); });
}

void BridgeApp::startTimers() {
    timer = new QTimer(this);
    timer->setInterval(1200);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [self = QPointer<BridgeApp>(this)] {
        if (self) {
            self->tick();
        }
    });
    timer->start();
}

double systemUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

qint64 systemNowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace zix
