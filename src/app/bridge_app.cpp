/*
 * Builds the one application object. The constructor wires the services, the recognition thread
 * pool and the page host, then creates every control under a hidden main stack that owns them
 * until the panel is built. launch then builds and shows the panel, loads the page, schedules the
 * automatic window choice and starts the tick and window-search timers. The destructor stops the
 * timers and waits for recognition work before deleting the widget tree. Small helpers make
 * pickers and scrolling sections and read the monotonic and wall clocks.
 */
#include "app/bridge_app.h"
#include "app/panel/wheel_guard.h"

#include "app/audio/audio_state.h"
#include "app/page/page_host.h"
#include "app/panel/dialogs.h"
#include "app/panel/first_steps.h"
#include "app/panel/floating_panel.h"
#include "app/panel/on_air_line.h"
#include "app/panel/panel_style.h"
#include "capture/audio/audio_monitor.h"
#include "capture/audio/audio_source.h"
#include "capture/reading/changed_pixels_reading.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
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

// A section that scrolls when the panel is too short for it, so that its rows keep their
// height and the page keeps its own.
QScrollArea* scrollingSection() {
    // Horizontal scrolling is off and the content follows the viewport's width, so only vertical
    // scrolling appears. Both backgrounds stay unfilled, so the panel shows through.
    auto* section = new QScrollArea;
    section->setFrameShape(QFrame::NoFrame);
    section->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    section->setWidgetResizable(true);
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    section->viewport()->setAutoFillBackground(false);
    section->setWidget(content);
    return section;
}

}  // namespace

BridgeApp::BridgeApp(Platform services, QObject* parent)
    : QObject(parent), platform(std::move(services)) {
    Q_ASSERT(platform.dialogs);
    page.sourceURL = initialSourceURL(platform.previewOrigin);
    // Without an audio service the monitor stays null, and the sound check and its callbacks
    // return at once.
    if (platform.audio) {
        audio.audioMonitor = std::make_unique<AudioMonitor>(std::move(platform.audio));
    }
    // Parented to the application object and kept at low priority so recognition yields to the
    // interface thread.
    tracking.recognitionPool = new QThreadPool(this);
    tracking.recognitionPool->setThreadPriority(QThread::LowPriority);
    // Each worker keeps a ~25 MB recogniser: two to start with, and as many as the regions a
    // frame has to recognise once decks play (tracking.recognitionWorkers).
    tracking.recognitionPool->setMaxThreadCount(tracking.recognitionWorkers.count());
    tracking.readingMemory = std::make_shared<FrameReadingMemory>();
    page.pageHost = std::make_unique<PageHost>();
    createControls();
}

// The timers stop first so no new cycle queues work; waitForDone then blocks until every job on
// the pool has finished.
BridgeApp::~BridgeApp() {
    if (tracking.timer) {
        tracking.timer->stop();
    }
    if (tracking.windowSearch.timer) {
        tracking.windowSearch.timer->stop();
    }
    tracking.recognitionPool->waitForDone();
    if (controls.calibrationWindow) {
        // calibrationWindow is a QPointer, so it reads null if the window was already destroyed,
        // and no double delete occurs.
        delete controls.calibrationWindow.data();
    }
    // The panel owns every control once built; before that they have no parent.
    if (controls.panel) {
        delete controls.panel;
    } else {
        // Before buildPanel, every control is a child of mainStack_, so deleting it frees them
        // all.
        delete mainStack_;
    }
}

void BridgeApp::createControls() {
    // Every control exists from creation on; buildPanel places them. They start inside the
    // main stack so that they have an owner before the panel exists.
    mainStack_ = new QWidget;

    controls.statusLabel =
            makeLabel(QStringLiteral("Bêta Linux · choisissez votre logiciel et sa fenêtre"), 12,
                      PanelColors::secondary());
    controls.connectionLabel =
            makeLabel(QStringLiteral("Connexion à ZIX RAVERER…"), 11, PanelColors::secondary());
    controls.audioLabel =
            makeLabel(QStringLiteral("Audio local : non testé"), 12, PanelColors::secondary());
    controls.audioMeter = new QProgressBar;
    // The meter's range is audioMeterFloor to 0, the same range audioMeterValue clamps to; it
    // starts empty.
    controls.audioMeter->setRange(int(audioMeterFloor), 0);
    controls.audioMeter->setValue(int(audioMeterFloor));
    controls.audioMeter->setTextVisible(false);
    controls.audioMeter->setFixedHeight(8);
    controls.audioMeter->setAccessibleName(QStringLiteral("Niveau audio"));
    controls.audioSourcePicker = makePicker();
    controls.audioButton = new QPushButton(QStringLiteral("Tester le son"));
    controls.audioButton->setAutoDefault(false);
    // Given both texts toggleAudioMonitor switches between.
    fitTitles(controls.audioButton,
              {QStringLiteral("Tester le son"), QStringLiteral("Arrêter le test")});
    controls.inboxPicker = makePicker();
    controls.inboxPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Its longest fixed item fits whole in the narrowest panel at this size.
    controls.inboxPicker->setFont(systemFont(10));
    controls.inboxLabel = makeLabel(QStringLiteral("Demandes invités : associez un événement"), 11,
                                    PanelColors::secondary());
    controls.inboxNotifications = new QCheckBox(QStringLiteral("Alerte nouvelles demandes"));
    controls.requestsButton = button(QStringLiteral("Demandes invités"));
    controls.requestsButton->setFont(systemFont(12, QFont::DemiBold));
    fitTitles(controls.requestsButton, {controls.requestsButton->text()});
    controls.settingsButton = button(QStringLiteral("Réglages"));
    controls.trackingButton = button(QStringLiteral("Démarrer le suivi"));
    controls.requestsStack = scrollingSection();
    controls.settingsStack = scrollingSection();
    controls.setupLabel =
            makeLabel(QStringLiteral("Détection automatique en attente du logiciel DJ."), 12,
                      PanelColors::label());
    controls.setupLabel->setFont(systemFont(12, QFont::Medium));
    controls.problemLabel = makeLabel(QString(), 12, PanelColors::systemOrange());
    controls.problemLabel->setFont(systemFont(12, QFont::Medium));
    controls.problemLabel->hide();
    controls.resumeButton = button(QStringLiteral("Reprendre le suivi"));
    setContentTint(controls.resumeButton, PanelColors::systemOrange());
    controls.resumeButton->hide();
    controls.onAirLine = new OnAirLine;
    controls.modePicker = makePicker();
    controls.softwarePicker = makePicker();
    controls.deckCountPicker = makePicker();
    // A stray wheel turn over these would drop the window or stop tracking mid-set.
    for (QWidget* setupMenu : {static_cast<QWidget*>(controls.modePicker),
                               static_cast<QWidget*>(controls.softwarePicker),
                               static_cast<QWidget*>(controls.deckCountPicker)}) {
        WheelOnlyWithFocus::install(setupMenu);
    }
    controls.audibleToggle = new QCheckBox(QStringLiteral("Auto · adaptateur local"));
    controls.windowLabel = makeLabel(QStringLiteral("Aucune fenêtre DJ sélectionnée"), 11,
                                     PanelColors::secondary());
    controls.firstStepsLabel = makeLabel(firstStepsText(), 11, PanelColors::label());

    for (QWidget* control : std::initializer_list<QWidget*>{
                 controls.statusLabel,       controls.connectionLabel,    controls.audioLabel,
                 controls.audioSourcePicker, controls.audioButton,        controls.inboxPicker,
                 controls.inboxLabel,        controls.inboxNotifications, controls.requestsButton,
                 controls.settingsButton,    controls.trackingButton,     controls.requestsStack,
                 controls.settingsStack,     controls.setupLabel,         controls.modePicker,
                 controls.softwarePicker,    controls.deckCountPicker,    controls.audibleToggle,
                 controls.windowLabel,       controls.firstStepsLabel,    controls.problemLabel,
                 controls.resumeButton,      controls.onAirLine,          controls.audioMeter}) {
        control->setParent(mainStack_);
    }
}

// The pickers change only once filled, with one entry per software and four deck counts. A deck
// count n selects index n - 1, so 2 decks selects index 1. The follow modes and setup line are
// redrawn only after the panel exists.
void BridgeApp::preselect(DJSoftware chosenSoftware, int chosenDeckCount) {
    setup.software = chosenSoftware;
    setup.deckCount = chosenDeckCount;
    const auto& cases = allSoftware();
    const auto found = std::find(cases.begin(), cases.end(), setup.software);
    if (controls.softwarePicker->count() == static_cast<int>(cases.size())) {
        controls.softwarePicker->setCurrentIndex(static_cast<int>(found - cases.begin()));
    }
    if (controls.deckCountPicker->count() == 4) {
        controls.deckCountPicker->setCurrentIndex(setup.deckCount - 1);
    }
    if (controls.panel) {
        rebuildFollowModes();
        refreshSetup();
    }
}

// buildPanel must come first, since every later step uses controls.panel or the controls it
// places. The timers and the window search start last, after the page load and the delayed window
// choice are underway.
void BridgeApp::launch() {
    buildPanel();
    checkSettingsFile();
    controls.panel->show();
    controls.panel->raise();
    loadPage();
    chooseWindowAfterLaunch();
    refreshRequestsButton();
    startTimers();
    startWindowSearch();
}

void BridgeApp::chooseWindowAfterLaunch() {
    // A timer owned by the application object, not a suspended coroutine: when the object
    // goes first, nothing is left waiting (a coroutine frame would never be resumed or freed).
    tracking.launchChoicePending = true;
    // The timer has this as its context, so it is dropped if the object is destroyed within the
    // 0.8 s.
    QTimer::singleShot(std::chrono::milliseconds(800), this, [this] { autoChooseWindow(); });
}

void BridgeApp::startTimers() {
    // Ticks every 1200 ms; the precise timer type keeps that interval at millisecond accuracy.
    tracking.timer = new QTimer(this);
    tracking.timer->setInterval(1200);
    tracking.timer->setTimerType(Qt::PreciseTimer);
    connect(tracking.timer, &QTimer::timeout, this, [self = QPointer<BridgeApp>(this)] {
        if (self) {
            self->tick();
        }
    });
    tracking.timer->start();
}

// Seconds on the monotonic steady clock, so differences between readings stay valid when the wall
// clock is changed.
double systemUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock milliseconds since the Unix epoch, the same unit as audio.lastAudioAt.
qint64 systemNowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace zix
