/*
 * Finds the DJ software's candidate windows, picks one automatically or through a pop-up chooser,
 * and makes it the tracked target. It also wraps window lookup, capture and the screen-access
 * prompt. Each coroutine keeps a QPointer to the app and checks it after every wait, since the app
 * can be destroyed while suspended. Software and deck count are snapshotted before the awaits, so
 * a choice made for one setting is not applied after the DJ changed it. activateWindow clears
 * everything measured on the previous window and advances the generation and calibration counters
 * before restoring the new window's calibration.
 */
#include "app/bridge_app.h"

#include "core/display_text.h"

#include "app/busy_guard.h"
#include "app/dialogs.h"
#include "capture/windows/chooser_item.h"
#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "capture/windows/window_source.h"

#include <QLabel>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace zix {

// Written as a coroutine so callers co_await it like the other window operations; the listing
// itself runs synchronously inside it.
QCoro::Task<Result<std::vector<CandidateWindow>>> BridgeApp::matchingWindows(
        DJSoftware forSoftware) {
    co_return zix::matchingWindows(*platform.windows, forSoftware);
}

// Picks the window by itself when exactly one candidate exists.
QCoro::Task<> BridgeApp::autoChooseWindow() {
    // Every resumption checks this pointer before touching members, because the app may be
    // destroyed during a co_await.
    const QPointer<BridgeApp> self(this);
    // 1.
    if (selectedTarget || busy) {
        // Nothing to do when a window is already pinned or another job holds busy.
        co_return;
    }
    // 2.
    const DJSoftware S = software;
    // S records which software was asked about, so step 4 can refuse a result that arrives after
    // the DJ switched software.
    const Result<std::vector<CandidateWindow>> windows = co_await matchingWindows(S);
    if (!self) {
        co_return;
    }
    // 3.
    if (!windows) {
        // A failed listing prompts for screen permission only when access is missing; any other
        // listing failure is dropped silently.
        if (!platform.windows->accessGranted()) {
            screenPermission();
        }
        co_return;
    }
    // 4.
    if (software == S && windows.value().size() == 1) {
        activateWindow(windows.value().front());
        // The automatic profile follows directly after the window becomes the target.
        co_await configureAutomatically(true);
        co_return;
    }
    // 5.
    if (windows.value().size() >= 2) {
        // With several candidates the DJ is asked to choose by hand instead of the code guessing.
        statusLabel->setText(QStringLiteral("Plusieurs fenêtres ") + name(S) +
                             QStringLiteral(" sont ouvertes. Cliquez Détecter le logiciel pour "
                                            "choisir la bonne."));
    }
}

// "Détecter le logiciel": lists the candidates and lets the DJ choose. Holds `busy` from
// before the listing until the automatic profile that follows has finished.
QCoro::Task<> BridgeApp::chooseWindow() {
    const QPointer<BridgeApp> self(this);
    // 1.
    if (busy) {
        // Refuses rather than waits, so two listings or dialogs never overlap.
        statusLabel->setText(
                QStringLiteral("Une lecture est en cours. Réessayez dans un instant."));
        co_return;
    }
    // 2.
    invalidateTracking(QStringLiteral("Choisissez précisément la fenêtre de votre logiciel DJ."),
                       false);
    // 3. The rest runs as its own task on the main thread.
    const DJSoftware S = software;
    // N joins S as the snapshot that unchanged() compares against after each wait.
    const int N = deckCount;
    // Taken before the first suspension, so autoChooseWindow and a second chooseWindow see busy
    // and back off.
    const BusyGuard holdsBusy(*this);
    // Suspends once and resumes from the event loop; state may have changed meanwhile, which is
    // why step 4 checks it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // True only while the app exists and neither software nor deck count has moved since the
    // snapshot.
    const auto unchanged = [&] { return self && software == S && deckCount == N; };

    // 4.
    if (!unchanged()) {
        co_return;
    }
    // 5.
    const Result<std::vector<CandidateWindow>> listed = co_await matchingWindows(S);
    if (!self) {
        co_return;
    }
    if (!listed) {
        // An error is shown only if the settings still match; otherwise it belongs to a setting
        // the DJ has already left.
        if (unchanged()) {
            statusLabel->setText(QStringLiteral("Liste des fenêtres indisponible : ") +
                                 listed.error().description);
            if (!platform.windows->accessGranted()) {
                screenPermission();
            }
        }
        co_return;
    }
    const std::vector<CandidateWindow>& windows = listed.value();
    // 6.
    if (windows.empty()) {
        // An empty list with access granted means the software's window is not open; without
        // access, the DJ is asked for permission instead of being told to open it.
        if (platform.windows->accessGranted()) {
            statusLabel->setText(QStringLiteral("Ouvrez la fenêtre des platines de ") + name(S) +
                                 QStringLiteral(", puis réessayez. Le mode Autre logiciel permet "
                                                "un choix générique."));
        } else {
            screenPermission();
        }
        co_return;
    }
    // 7.
    std::optional<CandidateWindow> chosen;
    // A single candidate skips the dialog.
    if (windows.size() == 1) {
        chosen = windows.front();
    } else {
        AlertRequest chooser;
        chooser.message = QStringLiteral("Quelle fenêtre DJ suivre ?");
        chooser.informative = QStringLiteral(
                "Seule la fenêtre choisie sera capturée et reconnue sur ce Mac. Sélectionnez "
                "celle qui affiche les titres, artistes et compteurs des platines. Aucune image "
                "ni audio n’est envoyé.");
        chooser.buttons = {QStringLiteral("Choisir cette fenêtre"), QStringLiteral("Annuler")};
        chooser.accessory = AlertAccessory{AlertAccessory::Kind::popUp, QString(), QSize(460, 30),
                                           chooserItemTitles(windows)};
        // The dialog call returns its answer directly rather than through co_await; self is still
        // rechecked before members are used.
        const AlertAnswer answer = platform.dialogs->alert(chooser);
        if (!self) {
            co_return;
        }
        // Only the first button together with an index inside the list counts as a choice. For
        // example, Annuler (button 1), or selectedItem -1, leaves the current target untouched.
        if (answer.button != 0 || answer.selectedItem < 0 ||
            answer.selectedItem >= static_cast<int>(windows.size())) {
            co_return;
        }
        chosen = windows[static_cast<size_t>(answer.selectedItem)];
    }
    // 8.
    if (unchanged()) {
        activateWindow(*chosen);
        co_await configureAutomatically(true);
    }
}

// Makes a window the selected target.
void BridgeApp::activateWindow(const CandidateWindow& window) {
    // 1.
    if (!window.owningApplication) {
        // A window with no owning application has no process to identify it by, so it is ignored
        // and the current target stays.
        return;
    }
    const OwningApplication& A = *window.owningApplication;
    // 2. to 4.
    selectedTarget = DJWindowIdentity{window.windowID, A.processID, applicationID(A)};
    selectedApplicationName = A.applicationName;
    // Kept so that selectedWindow can pass the process start time when it looks the window up
    // again.
    selectedProcessStarted = processStartedText(*platform.windows, A.processID);
    // 5.
    signalURL.reset();
    testedDecks.clear();
    audibleConfirmed = false;
    regions.clear();
    calibratedAspect = 0;
    windowID = window.windowID;
    // 6.
    engine.reset();
    ++generation;
    ++calibrationRevision;
    // 7.
    restoreCalibration();
    // 8.
    windowLabel->setText(withoutBidiControls(A.applicationName) +
                         QStringLiteral(" · détecté automatiquement"));
}

QCoro::Task<Result<CandidateWindow>> BridgeApp::selectedWindow(DJWindowIdentity target) {
    // Looks the target up again using the process start time saved at activation.
    co_return zix::selectedWindow(*platform.windows, target, selectedProcessStarted);
}

QCoro::Task<Result<QImage>> BridgeApp::capture(CandidateWindow window) {
    co_return captureWindow(*platform.windows, window);
}

// Makes sure screen access is granted, asking the DJ when it is not. X11 always grants it.
bool BridgeApp::screenPermission() {
    // 1.
    if (platform.windows->accessGranted()) {
        return true;
    }
    // 2.
    AlertRequest request;
    request.message = QStringLiteral("Autoriser la lecture du logiciel DJ");
    request.informative = QStringLiteral(
            "macOS demande l’autorisation Enregistrement de l’écran. ZIX Sidekare capture "
            "uniquement la fenêtre que vous choisissez et reconnaît les titres sur ce Mac. Aucune "
            "image ni audio n’est envoyé. Il faudra éventuellement relancer l’application après "
            "l’autorisation.");
    request.buttons = {QStringLiteral("Demander l’autorisation macOS"), QStringLiteral("Annuler")};
    // 3.
    if (platform.dialogs->alert(request).button == 0) {
        platform.windows->requestAccess();
    }
    // 4.
    const bool granted = platform.windows->accessGranted();
    // When access is still missing afterwards, whether the DJ cancelled or refused, the status
    // line points to the system settings.
    if (!granted) {
        statusLabel->setText(QStringLiteral(
                "Autorisation écran manquante. Dans Réglages Système → Confidentialité et "
                "sécurité → Enregistrement de l’écran, autorisez ZIX Sidekare Preview puis "
                "relancez-le."));
    }
    // 5.
    return granted;
}

}  // namespace zix
