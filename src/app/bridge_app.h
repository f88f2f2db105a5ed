#pragma once

#include "app/platform.h"
#include "core/catalog_matcher.h"
#include "core/catalog_track.h"
#include "core/detection.h"
#include "core/rect.h"
#include "profiles/dj_software.h"
#include "service/error_value.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QThreadPool;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace zix {

class AudioMonitor;
struct AudioLevel;
class CalibrationStore;
struct CalibrationContext;
class FloatingPanel;
class RecognizersPerThread;
struct AudibleScope;
struct AudibleSignal;
struct CandidateWindow;
struct PageHost;
struct SidekarGuestRequest;

// Older than every threshold: any elapsed time measured from it exceeds them all.
inline constexpr double distantPast = -1.0e12;

// The one application object: it owns every piece of state of the panel and exposes each
// flow as an operation. Everything runs on the main thread; delayed work and callbacks hold
// it through a QPointer and do nothing once it is gone.
//
// The operations live in one file per job (setup.cpp, journal.cpp, tracking_loop.cpp, …).
class BridgeApp : public QObject {
    Q_OBJECT

public:
    explicit BridgeApp(Platform platform, QObject* parent = nullptr);
    ~BridgeApp() override;

    // --- Launch and end (bridge_app.cpp, panel.cpp) ---

    // The launch sequence: panel, page, automatic window choice 0.8 s later, requests
    // button, the 1.2 s tick timer and the quit action.
    void launch();
    // Builds the panel and its controls; part of launch, reachable alone for tests.
    void buildPanel();
    // Selects a software and deck count before launch, without any message.
    void preselect(DJSoftware chosenSoftware, int chosenDeckCount);
    // A window is closing: the panel's closing ends the program, any other does nothing.
    void windowWillClose(QWidget* window);

    // --- State (initial values as at launch) ---

    FloatingPanel* panel = nullptr;
    QWidget* web = nullptr;  // the page area; a plain placeholder until the page view exists
    QLabel* statusLabel = nullptr;
    QLabel* connectionLabel = nullptr;
    QLabel* audioLabel = nullptr;
    QComboBox* audioSourcePicker = nullptr;
    QPushButton* audioButton = nullptr;
    std::unique_ptr<AudioMonitor> audioMonitor;
    bool audioStarted = false;
    std::optional<qint64> lastAudioAt;  // wall-clock ms of the last level
    std::optional<bool> lastAudioHasSignal;
    std::vector<QString> diagnostics;
    QString lastDiagnostic;
    QComboBox* inboxPicker = nullptr;
    QLabel* inboxLabel = nullptr;
    QCheckBox* inboxNotifications = nullptr;
    QPushButton* requestsButton = nullptr;
    QPushButton* settingsButton = nullptr;
    QPushButton* trackingButton = nullptr;
    QWidget* requestsStack = nullptr;
    QWidget* settingsStack = nullptr;
    std::vector<SidekarGuestRequest> inboxItems;
    QSet<QString> inboxKnown;
    bool inboxInitialized = false;
    bool inboxBusy = false;
    double lastInboxPoll = distantPast;  // uptime seconds
    QLabel* setupLabel = nullptr;
    QComboBox* modePicker = nullptr;
    QComboBox* softwarePicker = nullptr;
    QComboBox* deckCountPicker = nullptr;
    QCheckBox* audibleToggle = nullptr;
    QLabel* windowLabel = nullptr;
    DJSoftware software = DJSoftware::rekordbox;
    int deckCount = 2;
    std::vector<FollowMode> followModes;
    std::optional<DJWindowIdentity> selectedTarget;
    QString selectedApplicationName;
    QString selectedProcessStarted;
    std::optional<QString> signalURL;  // local path of the chosen .zixlive file
    std::set<int> testedDecks;
    bool audibleConfirmed = false;
    QUrl sourceURL;
    bool pageLoaded = false;
    bool pageFailed = false;
    quint64 loadSerial = 0;
    std::optional<QString> token;
    QString eventId;
    QString catalogKey;
    std::vector<CatalogTrack> catalog;
    CatalogMatcher catalogMatcher;
    std::vector<Rect> regions;
    double calibratedAspect = 0;
    DetectionEngine engine;
    bool enabled = false;
    bool busy = false;
    quint64 generation = 0;
    quint64 calibrationRevision = 0;
    std::optional<quint32> windowID;
    QTimer* timer = nullptr;
    QPointer<QWidget> calibrationWindow;
    double lastAutomaticProfileAt = distantPast;  // uptime seconds

    // Services handed over at creation.
    Platform platform;
    // Background recognition of captured frames, at low priority.
    QThreadPool* recognitionPool = nullptr;
    // The page view's own parts (page_host.h).
    std::unique_ptr<PageHost> pageHost;

    // --- Tracking loop (tracking_loop.cpp, tracking_state.cpp) ---

    QCoro::Task<> tick();
    void toggleDetection();
    void invalidateTracking(const QString& note, bool clearWindow);
    FollowMode followMode() const;
    void publish(const DetectionResult& result, std::optional<qint64> observedAt = std::nullopt);
    // The recognisers of the recognition threads, one per thread, made from
    // platform.recognizers on first use (frame_reading.h).
    std::shared_ptr<RecognizersPerThread> frameRecognizers();
    std::shared_ptr<RecognizersPerThread> recognizersPerThread;  // made by frameRecognizers()

Q_SIGNALS:
    // Each result a tracking cycle publishes, once published; `observedAt` as given to publish.
    void cyclePublished(const zix::DetectionResult& result, std::optional<qint64> observedAt);

public:
    // --- DJ window discovery and capture (window_choice.cpp) ---

    QCoro::Task<Result<std::vector<CandidateWindow>>> matchingWindows(DJSoftware forSoftware);
    QCoro::Task<> autoChooseWindow();
    QCoro::Task<> chooseWindow();
    void activateWindow(const CandidateWindow& window);
    QCoro::Task<Result<CandidateWindow>> selectedWindow(DJWindowIdentity target);
    QCoro::Task<Result<QImage>> capture(CandidateWindow window);
    bool screenPermission();

    // --- Stored calibration (calibration_restore.cpp) ---

    void restoreCalibration();
    CalibrationStore calibrationStore() const;

    // --- Setup and automatic profile (setup.cpp, auto_profile.cpp) ---

    void softwareChanged();
    void deckCountChanged();
    void modeChanged();
    void rebuildFollowModes();
    void refreshSetup();
    QCoro::Task<> configureAutomatically(bool force);

    // --- Hosted page (page_host.cpp, page_messages.cpp, page_policies.cpp) ---

    // The page area of the panel, made once while the panel is built.
    QWidget* createPageView();
    void loadPage();
    void reloadSidekar();
    void loadDemo();
    void openGuide();
    void openLibrary();
    void pageError(const QString& message);
    // The last step of publish: the "zix-bridge-status" event, when the page may have it.
    void dispatchStatus(const DetectionResult& result, std::optional<qint64> observedAt);

    // --- Service link: address and pairing (address_dialog.cpp, pairing_flow.cpp) ---

    void configureAddress();
    QCoro::Task<> pairEvent();

    // --- Guest requests (inbox_panel.cpp) ---

    QCoro::Task<> refreshInbox(bool force);
    const SidekarGuestRequest* selectedRequest() const;
    void inboxSelectionChanged();
    void refreshRequestsButton();
    QCoro::Task<> changeSelectedRequest(QString status);
    void acceptRequest();
    void queueRequest();
    void playRequest();
    void refuseRequest();

    // --- Calibration editor and zone test (calibration_editor.cpp) ---

    QCoro::Task<> calibrate();
    QCoro::Task<> testZones();
    // Opens the editor over a captured image; its frames are saved only into `context`.
    void showCalibration(const QImage& image, const CalibrationContext& context);
    // The editor's save button: applies and stores the frames while the context still holds.
    void saveDrawnZones(const CalibrationContext& context, const std::vector<Rect>& frames);

    // --- Audio check (audio_check.cpp) ---

    QCoro::Task<> toggleAudioMonitor();
    // Installs onLevel and onFailure on the audio monitor; called while the panel is built.
    void installAudioCallbacks();
    // The monitor's two callbacks, on the main thread.
    void audioLevelReceived(const AudioLevel& level);
    void audioCaptureFailed(const QString& description);

    // --- Audible signal (signal_panel.cpp) ---

    QCoro::Task<> configureSignal();
    void audibleChanged();
    std::optional<AudibleSignal> readSignal();
    std::optional<AudibleScope> signalScope() const;

    // --- Journal (journal.cpp) ---

    void recordDiagnostic(const QString& message);
    void showDiagnostics();

    // --- Panel actions (panel.cpp) ---

    void toggleSettings();
    void toggleRequests();
    void moveRight();

private:
    void createControls();
    void startTimers();
    void chooseWindowAfterLaunch();

    QWidget* mainStack_ = nullptr;       // the panel's content, holding the main layout
    QVBoxLayout* mainLayout_ = nullptr;  // the main stack
    QAction* quitAction_ = nullptr;
};

}  // namespace zix
