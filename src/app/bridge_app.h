#pragma once

#include "app/audio/audio_state.h"
#include "app/page/page_state.h"
#include "app/panel/panel_state.h"
#include "app/platform.h"
#include "app/requests/inbox_state.h"
#include "app/tracking/tracking_state.h"
#include "core/detection.h"
#include "profiles/dj_software.h"
#include "service/error_value.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QVBoxLayout;
class QWidget;

namespace zix {

struct AudioLevel;
class CalibrationStore;
struct CalibrationContext;
class RecognizersPerThread;
struct AudibleScope;
struct AudibleSignal;
struct CandidateWindow;
struct SidekarGuestRequest;
struct PinnedCapture;
struct PinnedCaptureRules;

// The one application object: it owns every piece of state of the panel, grouped by the job
// that owns it, and exposes each flow as an operation. Everything runs on the main thread;
// delayed work and callbacks hold it through a QPointer and do nothing once it is gone.
//
// The operations live in one room per job (tracking/, page/, requests/, calibration/, audio/,
// panel/), next to the state each room owns; resets that reach another job's state go through
// that job's operations.
class BridgeApp : public QObject {
    Q_OBJECT

public:
    explicit BridgeApp(Platform platform, QObject* parent = nullptr);
    ~BridgeApp() override;

    // --- State, by job (initial values as at launch) ---

    Platform platform;       // services handed over at creation
    Controls controls;       // every widget of the panel (panel/panel_state.h)
    SetupState setup;        // software, deck count, follow modes, signal file
    JournalState journal;    // the diagnostics journal
    ProblemState problems;   // the problems line (panel/problems.cpp)
    AudioState audio;        // the sound check (audio/audio_state.h)
    InboxState inbox;        // guest requests (requests/inbox_state.h)
    TrackingState tracking;  // pinned window, regions, engine (tracking/tracking_state.h)
    PageState page;          // address, access, load and catalog (page/page_state.h)

    // --- Launch and end (bridge_app.cpp, panel/panel.cpp) ---

    // The launch sequence: panel, page, automatic window choice 0.8 s later, requests
    // button, the 1.2 s tick timer and the quit action.
    void launch();
    // Builds the panel and its controls; part of launch, reachable alone for tests.
    void buildPanel();
    // Selects a software and deck count before launch, without any message.
    void preselect(DJSoftware chosenSoftware, int chosenDeckCount);
    // A window is closing: the panel's closing ends the program, any other does nothing.
    void windowWillClose(QWidget* window);

    // --- Tracking loop (tracking/tracking_loop.cpp, tracking/tracking_state.cpp) ---

    QCoro::Task<> tick();
    void toggleDetection();
    void invalidateTracking(const QString& note, bool clearWindow);
    // Tracking off, jobs in flight dropped, the open editor closed; confirmed decks stay.
    void stopTracking();
    FollowMode followMode() const;
    // Tracking stopped by the zone tools: the problems line says so, with a button to go on
    // (tracking/tracking_resume.cpp).
    void noteTrackingPaused(const QString& text);
    // Tracking on again as it was: the regions in use, or the automatic profile's.
    void resumeTracking();
    void publish(const DetectionResult& result, std::optional<qint64> observedAt = std::nullopt);
    // Tells the window source the title the DJ window shows for a playing track.
    void expectDJWindowTitle(const DetectionResult& result);
    // The recognisers of the recognition threads, one per thread, made from
    // platform.recognizers on first use (tracking/frame_reading.h).
    std::shared_ptr<RecognizersPerThread> frameRecognizers();

Q_SIGNALS:
    // Each result a tracking cycle publishes, once published; `observedAt` as given to publish.
    void cyclePublished(const zix::DetectionResult& result, std::optional<qint64> observedAt);

public:
    // --- DJ window discovery and capture (tracking/window_choice.cpp,
    // tracking/pinned_capture.cpp) ---

    QCoro::Task<Result<std::vector<CandidateWindow>>> matchingWindows(DJSoftware forSoftware);
    QCoro::Task<> autoChooseWindow();
    // At launch, when `chosen` shows no window: the only known DJ software that shows one
    // among `allWindows` (the candidates of any application) becomes the software, its
    // window is pinned and tracked.
    QCoro::Task<> chooseShownSoftware(DJSoftware chosen, std::vector<CandidateWindow> allWindows);
    QCoro::Task<> chooseWindow();
    void activateWindow(const CandidateWindow& window);
    QCoro::Task<Result<CandidateWindow>> selectedWindow(DJWindowIdentity target);
    QCoro::Task<Result<QImage>> capture(CandidateWindow window);
    // Finds the pinned window and captures it, checking for being overtaken as `rules` ask:
    // the frame, or the failure the caller reports (tracking/pinned_capture.h).
    QCoro::Task<PinnedCapture> capturePinnedWindow(DJWindowIdentity target,
                                                   PinnedCaptureRules rules);
    bool screenPermission();
    // One capture job ended: `busy` ends with the last one, and a window search skipped
    // meanwhile runs then (tracking/window_choice.cpp).
    void releaseBusy();

    // --- Repeated window search (tracking/window_search.cpp) ---

    // Starts the search timer: while no window is pinned, or the pinned one is gone, the
    // automatic window choice runs again at every firing.
    void startWindowSearch();
    // One firing of the search.
    QCoro::Task<> searchWindowAgain();
    // The pinned window is seen again (by a search or a capture): the window line names it.
    void pinnedWindowShown();

    // --- Automatic profile (tracking/auto_profile.cpp) ---

    QCoro::Task<> configureAutomatically(bool force);
    // Stores regions found from the window's content as this window's calibration where
    // none is stored, or over an automatic one made for another shape; never over the DJ's.
    void keepContentLayout(const std::vector<Rect>& regions, double aspect);

    // --- Set-up choices (panel/setup.cpp) ---

    void softwareChanged();
    void deckCountChanged();
    void modeChanged();
    // The follow menu's action: switches without stopping when the new choice's decks are
    // confirmed, else modeChanged.
    void followMenuChanged();
    void rebuildFollowModes();
    void refreshSetup();
    // Shows the first steps while no window is pinned and no calibration is stored
    // (panel/first_steps.cpp).
    void refreshFirstSteps();

    // --- Hosted page (page/page_host.cpp, page/page_messages.cpp, page/page_policies.cpp) ---

    // The page area of the panel, made once while the panel is built.
    QWidget* createPageView();
    // Who asks for a load: the DJ (a button, a pairing, a new address) or the panel itself
    // (a page that failed, a service back), which keeps what the DJ set up.
    enum class LoadOrigin { dj, automatic };
    void loadPage(LoadOrigin origin = LoadOrigin::dj);
    void reloadSidekar();
    void loadDemo();
    void openGuide();
    void openLibrary();
    void pageError(const QString& message);
    // The last step of publish: the "zix-bridge-status" event, when the page may have it.
    void dispatchStatus(const DetectionResult& result, std::optional<qint64> observedAt);

    // --- Service link: address and pairing (page/address_dialog.cpp, page/pairing_flow.cpp) ---

    void configureAddress();
    QCoro::Task<> pairEvent();

    // --- Guest requests (requests/inbox_panel.cpp) ---

    QCoro::Task<> refreshInbox(bool force);
    // Forgets the listing for a new page; without access the panel asks for a pairing.
    void resetInbox();
    const SidekarGuestRequest* selectedRequest() const;
    void inboxSelectionChanged();
    void refreshRequestsButton();
    QCoro::Task<> changeSelectedRequest(QString status);
    void acceptRequest();
    void queueRequest();
    void playRequest();
    void refuseRequest();

    // --- Calibration: editor, zone test, stored zones (calibration/) ---

    QCoro::Task<> calibrate();
    QCoro::Task<> testZones();
    // Opens the editor over a captured image with `frames` drawn; its frames are saved only
    // into `context`.
    void showCalibration(const QImage& image, const CalibrationContext& context,
                         const std::vector<Rect>& frames = {});
    // The editor's save button: applies and stores the frames while the context still holds.
    void saveDrawnZones(const CalibrationContext& context, const std::vector<Rect>& frames);
    void closeCalibrationEditor();
    void restoreCalibration();
    CalibrationStore calibrationStore() const;

    // --- Sound check (audio/audio_check.cpp) ---

    QCoro::Task<> toggleAudioMonitor();
    // Installs onLevel and onFailure on the audio monitor; called while the panel is built.
    void installAudioCallbacks();
    // The monitor's two callbacks, on the main thread.
    void audioLevelReceived(const AudioLevel& level);
    void audioCaptureFailed(const QString& description);
    // Tells the DJ when the running check has heard nothing for a while.
    void flagSilentAudio();
    // Stops a running check: what it measures is no longer the chosen software's sound.
    void stopAudioForChangedSoftware();

    // --- Audible signal (audio/signal_panel.cpp) ---

    QCoro::Task<> configureSignal();
    void audibleChanged();
    std::optional<AudibleSignal> readSignal();
    std::optional<AudibleScope> signalScope() const;
    // Auto off and the chosen signal file forgotten, for a new page.
    void forgetSignal();

    // --- Journal (panel/journal.cpp) ---

    void recordDiagnostic(const QString& message);
    void showDiagnostics();
    // A damaged settings file copied aside and the DJ told, before anything writes it
    // (panel/settings_notice.cpp).
    void checkSettingsFile();

    // --- Problems line (panel/problems.cpp) ---

    // A failed action: shown under the setup line for a while (never taken away by the
    // tick), written on the status line and journaled.
    void showProblem(const QString& text);
    // What an action of the DJ needs before it can run, or what it did: shown like a failure
    // (the settings' status line alone is out of sight), not journaled.
    void showNotice(const QString& text);
    // A lasting condition under `key` (service unreachable, window lost): shown until
    // resolveProblem(key); journaled when it starts or changes.
    void raiseProblem(const QString& key, const QString& text);
    void resolveProblem(const QString& key);
    // Redraws the problems line from the board at the current uptime.
    void refreshProblems();

    // --- Panel actions (panel/panel.cpp) ---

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
