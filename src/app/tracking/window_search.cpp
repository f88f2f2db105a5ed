#include "app/bridge_app.h"

#include "app/tracking/window_search_rules.h"
#include "capture/windows/window_source.h"
#include "core/display_text.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace zix {

namespace {

// Often enough that a DJ application started or relaunched mid-set is tracked within a few
// seconds; each firing costs one window listing.
constexpr std::chrono::milliseconds windowSearchInterval{3000};

// Marks the search as running until it ends by any way; does nothing once the application
// object is gone.
class RunningSearch {
public:
    explicit RunningSearch(BridgeApp& app) : app_(&app) {
        app.tracking.windowSearch.running = true;
    }
    ~RunningSearch() {
        if (app_) {
            app_->tracking.windowSearch.running = false;
        }
    }
    RunningSearch(const RunningSearch&) = delete;
    RunningSearch& operator=(const RunningSearch&) = delete;

private:
    QPointer<BridgeApp> app_;
};

}  // namespace

void BridgeApp::startWindowSearch() {
    if (tracking.windowSearch.timer) {
        return;
    }
    // Owned by the application object: it stops and goes with it.
    tracking.windowSearch.timer = new QTimer(this);
    tracking.windowSearch.timer->setInterval(windowSearchInterval);
    connect(tracking.windowSearch.timer, &QTimer::timeout, this,
            [self = QPointer<BridgeApp>(this)] {
                if (self) {
                    self->searchWindowAgain();
                }
            });
    tracking.windowSearch.timer->start();
}

void BridgeApp::pinnedWindowShown() {
    if (!tracking.windowSearch.waiting) {
        return;
    }
    tracking.windowSearch.waiting = false;
    controls.windowLabel->setText(withoutBidiControls(tracking.selectedApplicationName) +
                                  QStringLiteral(" · détecté automatiquement"));
}

QCoro::Task<> BridgeApp::searchWindowAgain() {
    const QPointer<BridgeApp> self(this);
    const WindowSearchStep step = nextWindowSearchStep(
            {tracking.windowSearch.running, tracking.busy, tracking.selectedTarget.has_value()});
    if (step == WindowSearchStep::skip) {
        co_return;
    }
    const RunningSearch running(*this);
    const DJSoftware software = setup.software;
    const std::optional<DJWindowIdentity> pinned = tracking.selectedTarget;
    const auto waitForWindow = [this, software](const QString& applicationName) {
        controls.windowLabel->setText(waitingLine(software, withoutBidiControls(applicationName)));
        tracking.windowSearch.waiting = true;
    };

    // A pinned window is replaced only once it can no longer exist.
    std::optional<QString> goneApplication;
    if (pinned) {
        const Result<CandidateWindow> found = co_await selectedWindow(*pinned);
        if (!self || tracking.selectedTarget != pinned) {
            co_return;
        }
        const PinnedWindowState state =
                pinnedWindowState(found.ok(), tracking.selectedProcessStarted,
                                  platform.windows->launchTimeMs(pinned->processID));
        if (state == PinnedWindowState::shown) {
            pinnedWindowShown();
            co_return;
        }
        waitForWindow(tracking.selectedApplicationName);
        if (state == PinnedWindowState::hidden) {
            co_return;
        }
        goneApplication = tracking.selectedApplicationName;
    }

    // The windows of the chosen software; a failed listing waits for the next firing (the
    // permission is asked by the searches the DJ starts, not every few seconds).
    const Result<std::vector<CandidateWindow>> listed = co_await matchingWindows(software);
    if (!self || !listed || setup.software != software || tracking.selectedTarget != pinned ||
        tracking.busy) {
        co_return;
    }
    const std::optional<CandidateWindow> pick = automaticPick(listed.value(), goneApplication);
    if (!pick) {
        const int count = static_cast<int>(listed.value().size());
        if (!pinned) {
            waitForWindow(QString());
            if (count >= 2 && count != tracking.windowSearch.lastCandidateCount) {
                showNotice(QStringLiteral("Plusieurs fenêtres ") + name(software) +
                           QStringLiteral(" sont ouvertes. Cliquez Détecter le logiciel pour "
                                          "choisir la bonne."));
            }
        }
        tracking.windowSearch.lastCandidateCount = count;
        co_return;
    }
    tracking.windowSearch.lastCandidateCount = -1;

    // A relaunched application gets its stored calibration back; without one, the regions
    // found for its previous window are tried first.
    const bool resume = !pinned || tracking.enabled;
    const std::vector<Rect> previousRegions = tracking.regions;
    const double previousAspect = tracking.calibratedAspect;
    activateWindow(*pick);
    if (pinned && tracking.regions.empty() &&
        static_cast<int>(previousRegions.size()) == setup.deckCount) {
        tracking.regions = previousRegions;
        tracking.calibratedAspect = previousAspect;
    }
    recordDiagnostic((pinned ? QStringLiteral("Fenêtre DJ retrouvée · ")
                             : QStringLiteral("Fenêtre DJ trouvée · ")) +
                     withoutBidiControls(tracking.selectedApplicationName));
    // Tracking resumes when it was on; a first window is profiled and tracked at once.
    if (resume) {
        co_await configureAutomatically(true);
    }
}

}  // namespace zix
