#include "app/bridge_app.h"

#include "app/panel/dialogs.h"
#include "app/tracking/busy_guard.h"
#include "app/tracking/window_search_rules.h"
#include "capture/windows/chooser_item.h"
#include "capture/windows/window_calls.h"
#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "capture/windows/window_source.h"
#include "core/display_text.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace zix {

QCoro::Task<Result<std::vector<CandidateWindow>>> BridgeApp::matchingWindows(
        DJSoftware forSoftware) {
    // Named values only around co_await: GCC 12 destroys some temporaries of a co_await
    // expression twice.
    WindowSource* windows = platform.windows;
    QFuture<Result<std::vector<CandidateWindow>>> listed = onWindowThread(
            *windows,
            [windows, forSoftware] { return zix::matchingWindows(*windows, forSoftware); });
    co_return co_await listed;
}

void BridgeApp::releaseBusy() {
    tracking.busyHolds = std::max(0, tracking.busyHolds - 1);
    tracking.busy = tracking.busyHolds > 0;
    if (tracking.busy || !tracking.windowSearchPending) {
        return;
    }
    tracking.windowSearchPending = false;
    // As its own main-thread task, after the job that ended has returned.
    QTimer::singleShot(0, this, [self = QPointer<BridgeApp>(this)] {
        if (self) {
            self->autoChooseWindow();
        }
    });
}

// Picks the window by itself when exactly one candidate exists.
QCoro::Task<> BridgeApp::autoChooseWindow() {
    const QPointer<BridgeApp> self(this);
    // Only while no window is pinned and no job runs; a search skipped for a job in flight
    // runs when that job ends.
    if (tracking.selectedTarget) {
        co_return;
    }
    if (tracking.busy) {
        tracking.windowSearchPending = true;
        co_return;
    }
    // The windows of the chosen software. At launch every DJ window is listed at once:
    // when the chosen software shows none, the others tell which one plays.
    const DJSoftware software = setup.software;
    const bool atLaunch = std::exchange(tracking.launchChoicePending, false);
    const Result<std::vector<CandidateWindow>> listed =
            co_await matchingWindows(atLaunch ? DJSoftware::other : software);
    if (!self) {
        co_return;
    }
    // No list: ask for screen access when that is why.
    if (!listed) {
        if (!platform.windows->accessGranted()) {
            screenPermission();
        }
        co_return;
    }
    const std::vector<CandidateWindow> windows =
            atLaunch ? candidateWindows(listed.value(), platform.windows->ownProcessID(),
                                        [software](const OwningApplication& application) {
                                            return accepts(software, application.applicationName,
                                                           application.bundleIdentifier);
                                        })
                     : listed.value();
    // None at launch: a panel restarted mid-set follows the DJ software that plays.
    if (atLaunch && windows.empty() && setup.software == software) {
        co_await chooseShownSoftware(software, listed.value());
        co_return;
    }
    // Exactly one window of the still-chosen software: pin it and profile it.
    if (setup.software == software && windows.size() == 1) {
        activateWindow(windows.front());
        co_await configureAutomatically(true);
        co_return;
    }
    // Several: the DJ chooses.
    if (windows.size() >= 2) {
        showNotice(QStringLiteral("Plusieurs fenêtres ") + name(software) +
                   QStringLiteral(" sont ouvertes. Cliquez Détecter le logiciel pour "
                                  "choisir la bonne."));
    }
}

QCoro::Task<> BridgeApp::chooseShownSoftware(DJSoftware chosen,
                                             std::vector<CandidateWindow> allWindows) {
    const std::optional<ShownSoftware> shown = onlyShownSoftware(allWindows);
    if (!shown || tracking.selectedTarget || tracking.busy) {
        co_return;
    }
    // As if picked in the menu, the followed deck kept when the new menu has it.
    const FollowMode followed = followMode();
    preselect(shown->software, setup.deckCount);
    const auto kept = std::find(setup.followModes.begin(), setup.followModes.end(), followed);
    if (kept != setup.followModes.end()) {
        const QSignalBlocker blocker(controls.modePicker);
        controls.modePicker->setCurrentIndex(static_cast<int>(kept - setup.followModes.begin()));
    }
    activateWindow(shown->window);
    recordDiagnostic(name(shown->software) +
                     QStringLiteral(" ouvert au lancement, choisi à la place de ") + name(chosen) +
                     QLatin1Char('.'));
    co_await configureAutomatically(true);
}

// "Détecter le logiciel": lists the candidates and lets the DJ choose. Holds `busy` from
// before the listing until the automatic profile that follows has finished.
QCoro::Task<> BridgeApp::chooseWindow() {
    const QPointer<BridgeApp> self(this);
    // Never while a job runs.
    if (tracking.busy) {
        showNotice(QStringLiteral("Une lecture est en cours. Réessayez dans un instant."));
        co_return;
    }
    // Tracking stops; the pinned window stays until another is chosen.
    invalidateTracking(QStringLiteral("Choisissez précisément la fenêtre de votre logiciel DJ."),
                       false);
    // The rest runs as its own task on the main thread.
    const DJSoftware software = setup.software;
    const int deckCount = setup.deckCount;
    const BusyGuard holdsBusy(*this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const auto unchanged = [&] {
        return self && setup.software == software && setup.deckCount == deckCount;
    };

    // Dropped when the DJ changed the software or deck count meanwhile.
    if (!unchanged()) {
        co_return;
    }
    // Where the desktop has its own chooser (the ScreenCast portal), the DJ picks there;
    // the picked window is then the one listed.
    if (platform.windows->picksOnDesktop()) {
        const Result<bool> picked = co_await platform.windows->pickOnDesktop(software);
        if (!self || !unchanged()) {
            co_return;
        }
        // Whatever the desktop answered, the previous window stays selected; a chooser
        // closed, refused or failing is said on the problems line.
        if (!picked) {
            showProblem(picked.error().description);
            co_return;
        }
        if (!picked.value()) {
            co_return;  // replaced by a newer request
        }
    }
    // The windows of the chosen software.
    const Result<std::vector<CandidateWindow>> listed = co_await matchingWindows(software);
    if (!self) {
        co_return;
    }
    if (!listed) {
        if (unchanged()) {
            showProblem(QStringLiteral("Liste des fenêtres indisponible : ") +
                        listed.error().description);
            if (!platform.windows->accessGranted()) {
                screenPermission();
            }
        }
        co_return;
    }
    const std::vector<CandidateWindow>& windows = listed.value();
    // None: say how to open one, or ask for screen access.
    if (windows.empty()) {
        if (platform.windows->accessGranted()) {
            showNotice(QStringLiteral("Ouvrez la fenêtre des platines de ") + name(software) +
                       QStringLiteral(", puis réessayez. Le mode Autre logiciel permet "
                                      "un choix générique."));
        } else {
            screenPermission();
        }
        co_return;
    }
    // One is taken as is; among several the DJ chooses.
    std::optional<CandidateWindow> chosen;
    if (windows.size() == 1) {
        chosen = windows.front();
    } else {
        AlertRequest chooser;
        chooser.message = QStringLiteral("Quelle fenêtre DJ suivre ?");
        chooser.informative = QStringLiteral(
                "Seule la fenêtre choisie sera capturée et reconnue sur cet ordinateur. "
                "Sélectionnez "
                "celle qui affiche les titres, artistes et compteurs des platines. Aucune image "
                "ni audio n’est envoyé.");
        chooser.buttons = {QStringLiteral("Choisir cette fenêtre"), QStringLiteral("Annuler")};
        chooser.accessory = AlertAccessory{AlertAccessory::Kind::popUp, QString(), QSize(460, 30),
                                           chooserItemTitles(windows)};
        const AlertAnswer answer = platform.dialogs->alert(chooser);
        if (!self) {
            co_return;
        }
        if (answer.button != 0 || answer.selectedItem < 0 ||
            answer.selectedItem >= static_cast<int>(windows.size())) {
            co_return;
        }
        chosen = windows[static_cast<size_t>(answer.selectedItem)];
    }
    // Pin the chosen window and profile it, unless the set-up changed meanwhile.
    if (unchanged()) {
        activateWindow(*chosen);
        co_await configureAutomatically(true);
    }
}

// Makes a window the selected target.
void BridgeApp::activateWindow(const CandidateWindow& window) {
    // Only a window whose application is known.
    if (!window.owningApplication) {
        return;
    }
    const OwningApplication& owner = *window.owningApplication;
    // Pin it, with its application's name and start time.
    tracking.selectedTarget =
            DJWindowIdentity{window.windowID, owner.processID, applicationID(owner)};
    tracking.selectedApplicationName = owner.applicationName;
    tracking.selectedProcessStarted = processStartedText(*platform.windows, owner.processID);
    // Whatever belonged to the previous window goes.
    setup.signalURL.reset();
    tracking.testedDecks.clear();
    tracking.audibleConfirmed = false;
    tracking.regions.clear();
    tracking.calibratedAspect = 0;
    tracking.windowID = window.windowID;
    // Work in flight is dropped and an open editor no longer applies.
    tracking.restartReading();
    ++tracking.calibrationRevision;
    // The stored calibration of this software and deck count, if any.
    restoreCalibration();
    // Tell the DJ.
    controls.windowLabel->setText(withoutBidiControls(owner.applicationName) +
                                  QStringLiteral(" · détecté automatiquement"));
    tracking.windowSearch.waiting = false;
    tracking.windowSearch.lastCandidateCount = -1;
    refreshFirstSteps();
}

// The window source's calls run on its own thread when it has one; the copies taken here
// are all they use. (Named values only around co_await, as above.)
QCoro::Task<Result<CandidateWindow>> BridgeApp::selectedWindow(DJWindowIdentity target) {
    WindowSource* windows = platform.windows;
    QFuture<Result<CandidateWindow>> found =
            onWindowThread(*windows, [windows, target, started = tracking.selectedProcessStarted] {
                return zix::selectedWindow(*windows, target, started);
            });
    co_return co_await found;
}

QCoro::Task<Result<QImage>> BridgeApp::capture(CandidateWindow window) {
    WindowSource* windows = platform.windows;
    QFuture<Result<QImage>> captured =
            onWindowThread(*windows, [windows, window] { return captureWindow(*windows, window); });
    co_return co_await captured;
}

// Makes sure screen access is granted, asking the DJ when it is not. X11 always grants it.
bool BridgeApp::screenPermission() {
    // Already granted.
    if (platform.windows->accessGranted()) {
        return true;
    }
    // Ask the DJ.
    AlertRequest request;
    request.message = QStringLiteral("Autoriser la lecture du logiciel DJ");
    request.informative = QStringLiteral(
            "Le bureau doit autoriser la capture d’une fenêtre. ZIX Sidekare capture uniquement "
            "la fenêtre que vous choisissez et reconnaît les titres sur cet ordinateur. Aucune "
            "image ni audio n’est envoyé.");
    request.buttons = {QStringLiteral("Demander l’autorisation"), QStringLiteral("Annuler")};
    // Ask the system when the DJ agrees.
    if (platform.dialogs->alert(request).button == 0) {
        platform.windows->requestAccess();
    }
    // Explain what is missing when it is still refused.
    const bool granted = platform.windows->accessGranted();
    if (!granted) {
        showProblem(QStringLiteral(
                "Autorisation de capture manquante. Cliquez Détecter le logiciel et acceptez le "
                "partage de la fenêtre de votre logiciel DJ quand le bureau le demande."));
    }
    // Granted or not.
    return granted;
}

}  // namespace zix
