#include "app/bridge_app.h"

#include "app/tracking/busy_guard.h"
#include "app/tracking/frame_reading.h"
#include "app/tracking/layout_choice.h"
#include "app/tracking/pinned_capture.h"
#include "capture/reading/pixel_fingerprint.h"
#include "capture/reading/window_lines_reading.h"
#include "capture/windows/window_source.h"
#include "profiles/calibration_store.h"
#include "profiles/content_layout.h"
#include "profiles/preflight.h"

#include <QDateTime>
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

}  // namespace

void BridgeApp::keepContentLayout(const DeckLayout& regions, double aspect) {
    if (!tracking.selectedTarget) {
        return;
    }
    CalibrationStore store = calibrationStore();
    const QString& application = tracking.selectedTarget->applicationID;
    if (const auto stored =
                zix::restoreCalibration(store, setup.software, application, setup.deckCount);
        stored && std::abs(stored->aspect - aspect) <= sameShapeTolerance * aspect) {
        return;
    }
    zix::saveCalibration(store, setup.software, application, setup.deckCount,
                         DJCalibration::fromFrames(regions, aspect));
}

// The automatic profile: captures the chosen window, tries the current regions and the
// automatic layouts on that frame, installs the one with the best ready decks and switches
// tracking on.
QCoro::Task<> BridgeApp::configureAutomatically(bool force) {
    const QPointer<BridgeApp> self(this);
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
    const AtRunEnd stampsEnd([self] {
        if (self) {
            self->tracking.lastAutomaticProfileAt = self->platform.uptime();
        }
    });
    const BusyGuard holdsBusy(*this);
    const DJWindowIdentity target = *tracking.selectedTarget;
    const quint64 startGeneration = tracking.generation;
    const CatalogMatcher matcher = page.catalogMatcher;
    // The set-up the result is meant for: a result for another one is dropped.
    const DJSoftware startSoftware = setup.software;
    const int startDeckCount = setup.deckCount;
    const bool startEnabled = tracking.enabled;
    const auto setupChanged = [&] {
        return tracking.selectedTarget != target || setup.software != startSoftware ||
               setup.deckCount != startDeckCount || tracking.enabled != startEnabled;
    };

    // Window not found, capture or reading failed: regions and tracking stay as they were.
    const auto failed = [&] {
        if (self && tracking.selectedTarget == target) {
            publish({QStringLiteral("unavailable"), std::nullopt, std::nullopt,
                     QStringLiteral("Détection automatique incomplète. Ouvrez Réglages → Réglage "
                                    "manuel uniquement si votre disposition est personnalisée.")});
        }
    };

    // Find the pinned window and capture it; dropped when another window was pinned or the
    // work was overtaken during the capture.
    PinnedCaptureRules rules;
    rules.stillCurrent = [&] {
        return tracking.selectedTarget == target && tracking.generation == startGeneration;
    };
    rules.checkAfterLookup = false;
    const PinnedCapture shot = co_await capturePinnedWindow(target, std::move(rules));
    if (shot.outcome == PinnedCapture::Outcome::dropped) {
        co_return;
    }
    if (!shot.captured()) {
        failed();
        co_return;
    }
    // The window's shape, remembered with the regions.
    const double aspect = shot.window.frame.width() / shot.window.frame.height();

    // The candidates: the current regions first when they fit the deck count, then the
    // automatic layouts.
    std::vector<DeckLayout> candidates = CalibrationAudit::automaticCandidates(setup.deckCount);
    if (static_cast<int>(tracking.regions.size()) == setup.deckCount) {
        candidates.insert(candidates.begin(), tracking.regions);
    }
    DeckLayout best =
            candidates.empty() ? CalibrationAudit::presets(setup.deckCount) : candidates.front();
    std::set<int> bestReady;
    bool bestFromContent = false;

    // Unforced tries come every few seconds while no deck is ready: a candidate whose pixels
    // did not change since its regions last showed nothing is not read again.
    const auto fingerprintOf = [&](const DeckLayout& candidate) {
        return layoutFingerprint(
                shot.image, candidate,
                quint64(reinterpret_cast<quintptr>(matcher.identity())) ^ shot.window.windowID);
    };
    std::set<quint64> fruitless;
    const int deckCount = setup.deckCount;
    // The lines of the whole window, read once per run, and the decks they show: a deck's
    // reading must agree with them.
    std::optional<std::vector<OCRLine>> windowLines;
    std::optional<ContentLayout::WindowDecks> windowDecks;
    const auto readWindow = [&]() -> QCoro::Task<bool> {
        QImage window = shot.image;
        std::shared_ptr<RecognizersPerThread> recognizers = frameRecognizers();
        Result<std::vector<OCRLine>> lines = co_await readWindowLines(
                *tracking.recognitionPool, std::move(window), std::move(recognizers));
        if (!self) {
            co_return false;
        }
        if (lines) {
            windowDecks = ContentLayout::decksFromWindowLines(
                    lines.value(), matcher, deckCount, shot.image.width(), shot.image.height(),
                    QDateTime::fromMSecsSinceEpoch(shot.startedAt).time());
            windowLines = std::move(lines).value();
        }
        co_return true;
    };
    using Observations = std::optional<std::vector<DeckObservation>>;
    using Reader = std::function<QCoro::Task<Observations>(const DeckLayout&)>;
    // Reads the frame region by region through a layout, as the ticks do: nothing when the
    // reading failed. A layout already read in this run is not read again.
    std::vector<std::pair<DeckLayout, std::vector<DeckObservation>>> regionReadings;
    const Reader readThrough = [&](const DeckLayout& layout) -> QCoro::Task<Observations> {
        for (const auto& [read, observations] : regionReadings) {
            if (read == layout) {
                co_return observations;
            }
        }
        // (Named arguments: GCC 12 destroys some temporaries of a co_await expression twice.)
        FrameReadingJob job{shot.image, layout, matcher, false};
        std::shared_ptr<RecognizersPerThread> recognizers = frameRecognizers();
        Result<std::vector<DeckObservation>> observations = co_await readFrame(
                *tracking.recognitionPool, std::move(job), std::move(recognizers));
        if (!observations) {
            co_return std::nullopt;
        }
        regionReadings.emplace_back(layout, observations.value());
        co_return std::move(observations).value();
    };
    // What a layout's regions show, from the whole window's lines.
    const Reader readFromWindowLines = [&](const DeckLayout& layout) -> QCoro::Task<Observations> {
        co_return observationsFromWindowLines(*windowLines, layout, shot.image.size(), matcher);
    };

    // Reads the candidates in order through `read` and keeps the best; then, while the
    // followed deck is still unread, the regions the window's content places, verified like
    // any candidate. `aborted` when the application object went away or a candidate's
    // reading failed (`failed` then).
    struct Search {
        DeckLayout layout;
        std::set<int> ready;
        std::vector<DeckObservation> observations;
        bool fromContent = false;
        bool aborted = false;
        bool failed = false;
    };
    const auto search = [&](const Reader& read, bool skipsFruitless) -> QCoro::Task<Search> {
        Search found{best, {}, {}, false, false, false};
        for (const DeckLayout& candidate : candidates) {
            const quint64 fingerprint = skipsFruitless ? fingerprintOf(candidate) : 0;
            if (skipsFruitless && !force && tracking.fruitlessCandidates.count(fingerprint)) {
                fruitless.insert(fingerprint);
                continue;
            }
            Observations observations = co_await read(candidate);
            if (!self || !observations) {
                found.aborted = true;
                found.failed = bool(self);
                co_return found;
            }
            // The decks this candidate reads well enough, checked against the window's decks.
            const std::set<int> ready = agreeingReadyDecks(*observations, candidate, windowDecks);
            if (skipsFruitless && ready.empty()) {
                fruitless.insert(fingerprint);
            }
            // What the DJ follows now. A better score replaces the best so far.
            const FollowMode followed = followMode();
            if (layoutScore(ready, followed) > layoutScore(found.ready, followed)) {
                found = {candidate, ready, std::move(*observations), false, false, false};
            }
            // A candidate that reads the followed deck ends the search.
            // (For the playing deck, one that reads every deck.)
            const std::optional<int> deck = namedDeck(followed);
            if ((deck && ready.count(*deck)) ||
                (followed == FollowMode::playing && static_cast<int>(ready.size()) == deckCount)) {
                break;
            }
        }
        // The followed deck still unread: regions from what the whole window shows. A
        // failed reading of them leaves the candidates' best.
        if (leavesFollowedUnread(found.ready, followMode(), deckCount) && windowDecks &&
            static_cast<int>(windowDecks->regions.size()) == deckCount) {
            const DeckLayout content = windowDecks->regions;
            Observations observations = co_await read(content);
            if (!self) {
                found.aborted = true;
                co_return found;
            }
            if (observations) {
                const std::set<int> ready = agreeingReadyDecks(*observations, content, windowDecks);
                const FollowMode followed = followMode();
                if (layoutScore(ready, followed) > layoutScore(found.ready, followed)) {
                    found = {content, ready, std::move(*observations), true, false, false};
                }
            }
        }
        co_return found;
    };

    // With a catalog, the whole window is read once and every candidate judged from its
    // lines; most runs then read one layout region by region instead of every candidate.
    bool chosenFromWindow = false;
    if (!page.catalog.empty()) {
        if (!co_await readWindow()) {
            co_return;
        }
        if (windowLines && tracking.profileReadsWindowOnce) {
            const Search seen = co_await search(readFromWindowLines, false);
            if (!self) {
                co_return;
            }
            // The window's lines are not the regions' own reading: a line read over the whole
            // window can differ from one read in a crop (another scale, neighbouring text on
            // the same line). The layout they choose is read once region by region, as the
            // ticks will read it, and installed only when that reading confirms what the lines
            // found; otherwise every candidate is read region by region, so nothing that
            // reading finds is lost to the lines.
            // When the lines leave the followed deck unread, a forced run (the DJ's request, a
            // new catalog or window) reads every candidate region by region too. An unforced
            // one installs what their best layout's regions read and stops: those runs come
            // back every few seconds until the followed deck shows, and reading every
            // candidate each time kept the tracking loop waiting for seconds.
            const FollowMode followed = followMode();
            const bool readsFollowed = !leavesFollowedUnread(seen.ready, followed, deckCount);
            const quint64 fingerprint = fingerprintOf(seen.layout);
            if (!readsFollowed && !force && seen.ready.empty() &&
                tracking.fruitlessCandidates.count(fingerprint)) {
                // Neither the lines nor, at the last try on these very pixels, the regions
                // show a deck.
                best = seen.layout;
                chosenFromWindow = true;
            } else if (readsFollowed || !force) {
                const Observations observations = co_await readThrough(seen.layout);
                if (!self) {
                    co_return;
                }
                if (!observations) {
                    failed();
                    co_return;
                }
                const std::set<int> ready =
                        agreeingReadyDecks(*observations, seen.layout, windowDecks);
                if (confirmsWindowReading(seen.ready, seen.observations, ready, *observations,
                                          followed)) {
                    best = seen.layout;
                    bestReady = ready;
                    bestFromContent = seen.fromContent;
                    chosenFromWindow = true;
                    if (!readsFollowed && ready.empty()) {
                        tracking.fruitlessCandidates = {fingerprint};
                    }
                }
            }
        }
        if (!chosenFromWindow) {
            const Search read = co_await search(readThrough, true);
            if (!self) {
                co_return;
            }
            if (read.aborted) {
                if (read.failed) {
                    failed();
                }
                co_return;
            }
            best = read.layout;
            bestReady = read.ready;
            bestFromContent = read.fromContent;
        }
    }

    if (!chosenFromWindow) {
        tracking.fruitlessCandidates = std::move(fruitless);
    }

    // The DJ changed the window, software, deck count or tracking meanwhile: this result
    // belongs to a set-up that no longer exists. (A new followed deck is fine.)
    if (setupChanged()) {
        co_return;
    }
    // Install the best layout and switch tracking on.
    tracking.regions = best;
    tracking.calibratedAspect = aspect;
    tracking.testedDecks = bestReady;
    tracking.engine.reset();
    ++tracking.generation;
    tracking.enabled = true;
    // Regions found from the window's content that read the followed deck are kept like a
    // calibration and restored at the next start. A calibration stored for this window's
    // shape (the DJ's own among them) stays.
    const FollowMode followed = followMode();
    if (bestFromContent && platform.settings &&
        (namedDeck(followed) ? bestReady.count(*namedDeck(followed)) > 0 : !bestReady.empty())) {
        keepContentLayout(best, aspect);
    }
    // Tell the DJ what was found.
    publish({QStringLiteral("reading"), std::nullopt, std::nullopt,
             installedNote(setup.software, bestReady)});
}

}  // namespace zix
