#include "app/bridge_app.h"

#include "app/calibration/calibration_window.h"
#include "app/calibration/crop_view.h"
#include "app/calibration/zone_reading.h"
#include "app/calibration/zone_verdict.h"
#include "app/panel/dialogs.h"
#include "app/tracking/busy_guard.h"
#include "app/tracking/frame_reading.h"
#include "app/tracking/pinned_capture.h"
#include "app/tracking/tracking_resume.h"
#include "capture/windows/window_source.h"
#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"
#include "profiles/preflight.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QStringList>

#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(zixCalibration, "zix.app.calibration")

namespace zix {

namespace {

// From just before the capture until the observations are back.
constexpr qint64 slowReadingMs = 6000;

DetectionResult plainResult(const QString& status, const QString& note) {
    return {status, std::nullopt, std::nullopt, note};
}

}  // namespace

// "Réglage manuel": captures the chosen window and opens the editor over that frame.
QCoro::Task<> BridgeApp::calibrate() {
    // Never while a job runs.
    if (tracking.busy) {
        co_return;
    }
    // A window must be pinned.
    if (!tracking.selectedTarget) {
        showNotice(QStringLiteral("Choisissez d’abord la fenêtre du logiciel DJ."));
        co_return;
    }
    // The editor starts from the regions in use, else from the automatic profile's first
    // layout, so that the DJ adjusts frames instead of drawing every one.
    std::vector<Rect> startingFrames = tracking.regions;
    if (static_cast<int>(startingFrames.size()) != setup.deckCount) {
        const std::vector<DeckLayout> layouts =
                CalibrationAudit::automaticCandidates(setup.deckCount);
        startingFrames = layouts.empty() ? DeckLayout{} : layouts.front();
    }
    // Tracking stops while the DJ draws; when it was on, the problems line says so until it
    // goes on again.
    const bool trackingWasOn = tracking.enabled;
    invalidateTracking(QStringLiteral("Calibration en cours. Le suivi est arrêté."), false);
    if (trackingWasOn) {
        noteTrackingPaused(PausedTexts::editor);
    }
    // What the drawn frames will belong to.
    const DJWindowIdentity target = *tracking.selectedTarget;
    const WorkTicket work = tracking.startWork(target);
    CalibrationContext context{
            target, setup.software, setup.deckCount, tracking.calibrationRevision,
            0,      trackingWasOn};
    const BusyGuard holdsBusy(*this);

    // No editor to draw in: tracking goes back as it was.
    const auto unavailable = [&] {
        if (!work.overtaken()) {
            publish(plainResult(QStringLiteral("unavailable"),
                                QStringLiteral("La fenêtre choisie est indisponible. Affichez-la "
                                               "ou choisissez-la à nouveau.")));
            if (trackingWasOn) {
                resumeTracking();
            }
        }
    };
    // Find the pinned window and capture it; dropped when overtaken during either wait.
    PinnedCaptureRules rules;
    rules.stillCurrent = [&work] { return !work.stale(); };
    const PinnedCapture shot = co_await capturePinnedWindow(target, std::move(rules));
    if (shot.outcome == PinnedCapture::Outcome::dropped) {
        co_return;
    }
    if (!shot.captured()) {
        unavailable();
        co_return;
    }
    // Open the editor over the frame.
    const QRectF bounds = shot.window.frame;
    context.aspect = bounds.width() / bounds.height();
    showCalibration(shot.image, context, startingFrames);
    // BusyGuard clears busy.
}

void BridgeApp::showCalibration(const QImage& image, const CalibrationContext& context,
                                const std::vector<Rect>& frames) {
    closeCalibrationEditor();
    const QPointer<BridgeApp> self(this);
    auto* window = new CalibrationWindow(
            image, context,
            [self](const CalibrationWindow& editor) {
                if (self) {
                    self->saveDrawnZones(editor.context, editor.view->rectangles);
                }
            },
            frames);
    // Closed by the DJ (any way but saving): tracking goes back as it was.
    window->onClosed = [self, window] {
        if (!self || self->controls.calibrationWindow != window) {
            return;  // closed by the application, which says what comes next
        }
        self->controls.calibrationWindow = nullptr;
        if (window->context.trackingWasOn) {
            self->resumeTracking();
        }
    };
    controls.calibrationWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void BridgeApp::saveDrawnZones(const CalibrationContext& context, const std::vector<Rect>& frames) {
    if (tracking.calibrationRevision != context.revision ||
        tracking.selectedTarget != context.target || setup.software != context.software ||
        setup.deckCount != context.deckCount ||
        static_cast<int>(frames.size()) != context.deckCount) {
        return;
    }
    // Frames made into a calibration for the window's shape.
    const DJCalibration calibration = DJCalibration::fromFrames(frames, context.aspect);
    if (!calibration.valid(context.deckCount)) {
        return;
    }
    // It must encode, as the store keeps it.
    if (!calibration.toJson()) {
        return;
    }
    // The regions apply now; decks must be confirmed again.
    ++tracking.zonesSaved;
    tracking.regions = calibration.regions();
    tracking.calibratedAspect = calibration.aspect;
    tracking.testedDecks.clear();
    tracking.audibleConfirmed = false;
    // Stored for this software, application and deck count.
    bool stored = true;
    if (platform.settings) {
        CalibrationStore store = calibrationStore();
        stored = zix::saveCalibration(store, context.software, context.target.applicationID,
                                      context.deckCount, calibration);
        if (!stored) {
            qCWarning(zixCalibration) << "the calibration could not be written to the store";
        }
    }
    // Work in flight is dropped; tell the DJ, and whether the zones outlive this session.
    tracking.restartReading();
    const QString next = QStringLiteral(
            "Chargez vos morceaux puis cliquez Tester le réglage avant de démarrer.");
    publish(plainResult(
            QStringLiteral("idle"),
            stored ? QStringLiteral("Zones enregistrées. ") + next
                   : QStringLiteral("Zones appliquées, mais le fichier de réglages %1 ne peut "
                                    "pas être écrit : elles seront perdues à la fermeture. ")
                                     .arg(platform.settings->fileName()) +
                             next));
    if (!stored) {
        showProblem(controls.statusLabel->text());
    }
    // Tracking stays off until the DJ takes it up again, in one click.
    if (context.trackingWasOn) {
        noteTrackingPaused(PausedTexts::saved);
    }
    // The editor's work is done.
    closeCalibrationEditor();
}

void BridgeApp::closeCalibrationEditor() {
    // Forgotten first: the window's closing then knows that the DJ did not close it.
    const QPointer<QWidget> window = std::exchange(controls.calibrationWindow, nullptr);
    if (window) {
        window->close();
    }
}

// "Tester le réglage": reads every region on one fresh capture and tells, deck by deck,
// whether the reading is good enough. Tracking stays off.
QCoro::Task<> BridgeApp::testZones() {
    // Only with a pinned, calibrated window and a catalog, and no job running.
    if (tracking.busy || !tracking.selectedTarget ||
        static_cast<int>(tracking.regions.size()) != setup.deckCount || page.catalog.empty()) {
        showNotice(QStringLiteral(
                "Détectez le logiciel et importez votre bibliothèque avant le test manuel."));
        co_return;
    }
    // Tracking stops; decks are confirmed again by this test only. It is not started again by
    // the test: the problems line offers to.
    const bool trackingWasOn = tracking.enabled;
    tracking.stop();
    tracking.forgetConfirmations();
    if (trackingWasOn) {
        noteTrackingPaused(PausedTexts::zoneTest);
    }
    const DJWindowIdentity target = *tracking.selectedTarget;
    const WorkTicket work = tracking.startWork(target);
    const std::vector<Rect> testedRegions = tracking.regions;
    const CatalogMatcher matcher = page.catalogMatcher;
    const std::vector<CatalogTrack> catalog = page.catalog;
    const double aspect = tracking.calibratedAspect;
    const BusyGuard holdsBusy(*this);
    publish(plainResult(QStringLiteral("reading"),
                        QStringLiteral("Test des zones sur votre vraie fenêtre DJ…")));

    // Window lost, capture or reading failed, or the window changed: the test tells so.
    const auto failed = [&] {
        if (!work.overtaken()) {
            publish(plainResult(QStringLiteral("unavailable"),
                                QStringLiteral("Test manuel impossible. Affichez la fenêtre et "
                                               "gardez sa disposition.")));
        }
    };

    // Find the pinned window, check its shape and capture it; dropped when overtaken during
    // the lookup. A changed shape means the regions no longer fit.
    PinnedCaptureRules rules;
    rules.stillCurrent = [&work] { return !work.stale(); };
    rules.checkAfterCapture = false;
    rules.expectedAspect = aspect;
    const PinnedCapture shot = co_await capturePinnedWindow(target, std::move(rules));
    if (shot.outcome == PinnedCapture::Outcome::dropped) {
        co_return;
    }
    if (!shot.captured()) {
        failed();
        co_return;
    }
    // Read every region, keeping the lines to tell what a region lacks.
    std::vector<Rect> readRegions = testedRegions;
    CatalogMatcher readMatcher = matcher;
    std::shared_ptr<RecognizersPerThread> recognizers = frameRecognizers();
    const Result<std::vector<DeckReading>> readings =
            co_await readZones(*tracking.recognitionPool, shot.image, std::move(readRegions),
                               std::move(readMatcher), std::move(recognizers));
    if (work.gone()) {
        co_return;
    }
    if (!readings) {
        failed();
        co_return;
    }
    // Dropped when overtaken during the reading.
    if (work.stale()) {
        co_return;
    }
    // The reading took too long to tell anything about the live window.
    if (platform.now() - shot.startedAt > slowReadingMs) {
        failed();
        co_return;
    }
    // The decks read well enough are the confirmed ones.
    std::vector<DeckObservation> observations;
    for (const DeckReading& reading : readings.value()) {
        observations.push_back(reading.observation);
    }
    const std::set<int> ready = CalibrationAudit::readyDecks(observations, testedRegions);
    tracking.testedDecks = ready;
    // One line per deck, saying what a deck that is not ready lacks.
    const CatalogTexts catalogTexts(catalog);
    QStringList lines;
    for (int deck = 1; deck <= static_cast<int>(testedRegions.size()); ++deck) {
        const size_t index = static_cast<size_t>(deck - 1);
        const DeckReading reading =
                index < readings.value().size() ? readings.value()[index] : DeckReading{};
        lines << zoneVerdictLine(deck, ready.count(deck) > 0, reading.observation,
                                 zoneFindings(reading, catalogTexts));
    }
    // Show them.
    AlertRequest alert;
    alert.message = QStringLiteral("Test avant prestation");
    alert.informative = lines.join(QLatin1Char('\n')) +
                        QStringLiteral(
                                "\n\nChargez un morceau présent dans votre bibliothèque sur "
                                "chaque platine à tester. Un compteur repéré valide la zone ; le "
                                "suivi confirmera ensuite sa progression avant toute suggestion "
                                "automatique.");
    alert.buttons = {QStringLiteral("Compris")};
    if (platform.dialogs) {
        platform.dialogs->alert(alert);
    }
    // Dropped when something changed while the alert was open.
    if (work.stale()) {
        co_return;
    }
    // Tell the outcome.
    if (!ready.empty()) {
        QStringList decks;
        for (int deck : ready) {  // ascending
            decks << QString::number(deck);
        }
        publish(plainResult(QStringLiteral("idle"),
                            QStringLiteral("Réglage vérifié : platine(s) ") +
                                    decks.join(QStringLiteral(", ")) + QStringLiteral(".")));
    } else {
        publish(plainResult(QStringLiteral("unavailable"),
                            QStringLiteral("Réglage manuel à ajuster. Vérifiez titre complet, "
                                           "artiste et compteur dans chaque cadre.")));
    }
    // BusyGuard clears busy.
}

}  // namespace zix
