#include "app/bridge_app.h"

#include "app/tracking/busy_guard.h"
#include "app/tracking/frame_reading.h"
#include "app/tracking/layout_choice.h"
#include "app/tracking/pinned_capture.h"
#include "app/tracking/profile_search.h"
#include "capture/windows/window_source.h"
#include "profiles/calibration_store.h"
#include "profiles/preflight.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <functional>
#include <utility>

namespace zix {

namespace {

// An unforced automatic profile runs at most this often (seconds).
constexpr double unforcedInterval = 7;
// Window shapes (width ÷ height) this close, as a share, are one shape.
constexpr double sameShapeTolerance = 0.02;

// Runs `action` when the run ends, by whatever way out.
class AtRunEnd {
public:
    explicit AtRunEnd(std::function<void()> action) : action_(std::move(action)) {}
    ~AtRunEnd() { action_(); }
    AtRunEnd(const AtRunEnd&) = delete;
    AtRunEnd& operator=(const AtRunEnd&) = delete;

private:
    std::function<void()> action_;
};

QString installedNote(DJSoftware software, const std::set<int>& ready) {
    if (ready.empty()) {
        return name(software) + QStringLiteral(
                                        " détecté. Profil automatique actif ; chargez un "
                                        "titre de votre bibliothèque pour confirmer la "
                                        "platine.");
    }
    QStringList decks;
    for (int deck : ready) {  // std::set is ascending
        decks << QString::number(deck);
    }
    return name(software) + QStringLiteral(" détecté · platine(s) ") +
           decks.join(QStringLiteral(", ")) +
           QStringLiteral(" reconnue(s) · suivi automatique actif.");
}

// Marks a profile in flight; when it ends by any way, a forced profile asked meanwhile
// starts as its own main-thread task.
class ProfileRun {
public:
    explicit ProfileRun(BridgeApp& app) : app_(&app) { app.tracking.profileRunning = true; }
    ~ProfileRun() {
        if (!app_) {
            return;
        }
        app_->tracking.profileRunning = false;
        if (!std::exchange(app_->tracking.profileRequested, false)) {
            return;
        }
        QTimer::singleShot(0, app_.data(), [app = app_] {
            if (app) {
                app->configureAutomatically(true);
            }
        });
    }
    ProfileRun(const ProfileRun&) = delete;
    ProfileRun& operator=(const ProfileRun&) = delete;

private:
    QPointer<BridgeApp> app_;
};

// What a profile's result is meant for: a result for another set-up, other zones, another
// page load or another catalog is dropped. (A new followed deck is fine.)
struct ProfileBasis {
    std::optional<DJWindowIdentity> target;
    DJSoftware software = DJSoftware::mixxx;
    int deckCount = 0;
    bool enabled = false;
    quint64 zonesSaved = 0;
    quint64 loadSerial = 0;
    bool pageFailed = false;
    QString eventId;
    QString catalogKey;
    const void* catalog = nullptr;
    friend bool operator==(const ProfileBasis&, const ProfileBasis&) = default;
};

ProfileBasis profileBasis(const BridgeApp& app) {
    return {app.tracking.selectedTarget, app.setup.software,
            app.setup.deckCount,         app.tracking.enabled,
            app.tracking.zonesSaved,     app.page.loadSerial,
            app.page.pageFailed,         app.page.eventId,
            app.page.catalogKey,         app.page.catalogMatcher.identity()};
}

// How a profile reads the frame: on the recognition workers, with the application's
// recognisers, and what the DJ follows at the moment it asks.
ProfileSearch::Hooks profileHooks(BridgeApp& app, const QImage& image,
                                  const CatalogMatcher& matcher, const WorkTicket& work) {
    const QPointer<BridgeApp> self(&app);
    ProfileSearch::Hooks hooks;
    hooks.readRegions =
            [self, image,
             matcher](const DeckLayout& layout) -> QCoro::Task<ProfileSearch::Observations> {
        if (!self) {
            co_return std::nullopt;
        }
        // (Named arguments: GCC 12 destroys some temporaries of a co_await expression twice.)
        FrameReadingJob job{image, layout, matcher, false};
        std::shared_ptr<RecognizersPerThread> recognizers = self->frameRecognizers();
        Result<std::vector<DeckObservation>> observations = co_await readFrame(
                *self->tracking.recognitionPool, std::move(job), std::move(recognizers));
        if (!observations) {
            co_return std::nullopt;
        }
        co_return std::move(observations).value();
    };
    hooks.readWindow = [self, image]() -> QCoro::Task<std::optional<std::vector<OCRLine>>> {
        if (!self) {
            co_return std::nullopt;
        }
        QImage window = image;
        std::shared_ptr<RecognizersPerThread> recognizers = self->frameRecognizers();
        Result<std::vector<OCRLine>> lines = co_await readWindowLines(
                *self->tracking.recognitionPool, std::move(window), std::move(recognizers));
        if (!lines) {
            co_return std::nullopt;
        }
        co_return std::move(lines).value();
    };
    hooks.followed = [self] { return self ? self->followMode() : FollowMode::playing; };
    hooks.gone = [&work] { return work.gone(); };
    hooks.readsWindowOnce = app.tracking.profileReadsWindowOnce;
    return hooks;
}

// Installs a profile's best layout and switches tracking on. While tracking already runs
// (the tick's profiles, looking for a deck still unread), the engine keeps what it knows of
// every deck: a deck on air is never reported paused because a profile ran, and the page is
// not told anything until the next cycle.
void installProfile(BridgeApp& app, const ProfileSearch::Found& best, const std::set<int>& shown,
                    double aspect) {
    TrackingState& tracking = app.tracking;
    const bool wasTracking = tracking.enabled;
    const bool sameRegions = wasTracking && tracking.regions == best.layout;
    tracking.regions = best.layout;
    tracking.calibratedAspect = aspect;
    if (sameRegions) {
        tracking.testedDecks.insert(best.ready.begin(), best.ready.end());
    } else {
        tracking.testedDecks = best.ready;
    }
    tracking.shownDecks = shown;
    if (!wasTracking) {
        tracking.engine.reset();
    }
    ++tracking.generation;
    tracking.enabled = true;
    // Regions found from the window's content that read the followed deck are kept like a
    // calibration and restored at the next start. A calibration stored for this window's
    // shape (the DJ's own among them) stays.
    const FollowMode followed = app.followMode();
    if (best.fromContent && app.platform.settings &&
        (namedDeck(followed) ? best.ready.count(*namedDeck(followed)) > 0 : !best.ready.empty())) {
        app.keepContentLayout(best.layout, aspect);
    }
    // Tell the DJ what was found; the page only when tracking starts with it.
    const QString note = installedNote(app.setup.software, best.ready);
    if (!wasTracking) {
        app.publish({QStringLiteral("reading"), std::nullopt, std::nullopt, note});
        return;
    }
    app.controls.statusLabel->setText(note);
    app.recordDiagnostic(QStringLiteral("reading · ") + note);
    app.refreshSetup();
}

}  // namespace

void BridgeApp::keepContentLayout(const DeckLayout& regions, double aspect) {
    if (!tracking.selectedTarget) {
        return;
    }
    CalibrationStore store = calibrationStore();
    const QString& application = tracking.selectedTarget->applicationID;
    // (Restoring first moves older entries under the current key, as the DJ's.)
    const auto stored =
            zix::restoreCalibration(store, setup.software, application, setup.deckCount);
    const std::optional<CalibrationOrigin> origin =
            storedCalibrationOrigin(store, setup.software, application, setup.deckCount);
    // Where nothing usable is stored, these regions are.
    if (stored && origin) {
        // The DJ's zones win, whatever window shape they were drawn for.
        if (*origin == CalibrationOrigin::drawn) {
            return;
        }
        // An automatic one stays while it fits this window's shape.
        if (std::abs(stored->aspect - aspect) <= sameShapeTolerance * aspect) {
            return;
        }
    }
    zix::saveCalibration(store, setup.software, application, setup.deckCount,
                         DJCalibration::fromFrames(regions, aspect), CalibrationOrigin::automatic);
}

// The automatic profile: captures the chosen window, tries the current regions and the
// automatic layouts on that frame, installs the one with the best ready decks and switches
// tracking on.
QCoro::Task<> BridgeApp::configureAutomatically(bool force) {
    // A window must be pinned.
    if (!tracking.selectedTarget) {
        co_return;
    }
    // Unforced runs yield to a job in flight and run at most every 7 seconds.
    if (!force && (tracking.busy ||
                   !(platform.uptime() - tracking.lastAutomaticProfileAt > unforcedInterval))) {
        co_return;
    }
    // One profile at a time: a forced one asked meanwhile (a second click, a new catalog)
    // runs once this one ends, with what holds then.
    if (tracking.profileRunning) {
        tracking.profileRequested = tracking.profileRequested || force;
        co_return;
    }
    const ProfileRun run(*this);
    // Hold busy and copy what the reading uses. The interval counts from the run's end too:
    // a slow run is not followed at once by the next one.
    tracking.lastAutomaticProfileAt = platform.uptime();
    const AtRunEnd stampsEnd([self = QPointer<BridgeApp>(this)] {
        if (self) {
            self->tracking.lastAutomaticProfileAt = self->platform.uptime();
        }
    });
    const BusyGuard holdsBusy(*this);
    const DJWindowIdentity target = *tracking.selectedTarget;
    const WorkTicket work = tracking.startWork(target);
    const CatalogMatcher matcher = page.catalogMatcher;
    // The set-up the result is meant for: a result for another one is dropped.
    const ProfileBasis basis = profileBasis(*this);

    // Window not found, capture or reading failed: regions and tracking stay as they were.
    const auto failed = [&] {
        if (!work.gone() && tracking.selectedTarget == target) {
            publish({QStringLiteral("unavailable"), std::nullopt, std::nullopt,
                     QStringLiteral("Détection automatique incomplète. Ouvrez Réglages → Réglage "
                                    "manuel uniquement si votre disposition est personnalisée.")});
        }
    };

    // Find the pinned window and capture it; dropped when another window was pinned or the
    // work was overtaken during the capture.
    PinnedCaptureRules rules;
    rules.stillCurrent = [&work] { return !work.stale(); };
    rules.checkAfterLookup = false;
    const PinnedCapture shot = co_await capturePinnedWindow(target, std::move(rules));
    if (shot.outcome == PinnedCapture::Outcome::dropped) {
        co_return;
    }
    if (!shot.captured()) {
        failed();
        co_return;
    }

    // Search the layouts on that frame.
    ProfileSearch search({shot.image, shot.window.windowID, shot.startedAt, matcher,
                          setup.deckCount, force, tracking.regions, tracking.fruitlessCandidates},
                         profileHooks(*this, shot.image, matcher, work));
    const ProfileSearch::Outcome found = co_await search.run(page.catalog.empty());
    switch (found.ending) {
        case ProfileSearch::Outcome::Ending::gone:
            co_return;
        case ProfileSearch::Outcome::Ending::failed:
            failed();
            co_return;
        case ProfileSearch::Outcome::Ending::found:
            break;
    }
    if (found.fruitless) {
        tracking.fruitlessCandidates = *found.fruitless;
    }

    // The DJ changed the window, software, deck count, zones or tracking meanwhile, or the
    // page reloaded, failed or sent a catalog: this result belongs to what no longer exists.
    if (profileBasis(*this) != basis) {
        co_return;
    }
    // The window's shape, remembered with the regions.
    installProfile(*this, found.best, found.shown,
                   shot.window.frame.width() / shot.window.frame.height());
}

}  // namespace zix
