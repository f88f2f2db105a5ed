/*
 * Lets the DJ set up the audible-deck signal. A dialog offers to export a template of the current
 * scope, or to remember a .zixlive file. The Auto toggle is refused unless that file currently
 * yields a signal. The scope is the selected window's identity, the page's event and catalog, the
 * software and the deck count; it is built fresh for each export and for each read of the file.
 */
#include "app/bridge_app.h"

#include "app/panel/dialogs.h"
#include "signal/audible_signal.h"
#include "signal/signal_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace zix {

namespace {

// Shown when signalScope has nothing: it needs a window, an event id, a catalog key and a process
// start time.
const QString kNoScopeText =
        QStringLiteral("Choisissez une fenêtre DJ et associez le catalogue avant le signal audio.");
const QString kExportedText = QStringLiteral(
        "Modèle exporté pour l’adaptateur local. Aucun identifiant privé ni image n’est inclus.");
const QString kExportFailedText = QStringLiteral("Export du modèle impossible.");
const QString kChosenText = QStringLiteral(
        "Signal choisi. Activez Auto après le test des zones. Aucun adaptateur DJ n’est fourni "
        "dans cette bêta.");
const QString kNoSignalText = QStringLiteral(
        "Aucun adaptateur audio actif. Choisissez la platine à suivre : la lecture de ses titres "
        "fonctionne sans adaptateur.");

// Values equal the indexes of the dialog's buttons; the third button, Annuler, matches neither, so
// configureSignal does nothing.
enum SignalChoice { chooseFile = 0, exportTemplate = 1 };

AlertRequest signalDialog() {
    AlertRequest request;
    request.message = QStringLiteral("Signal de platine audible");
    request.informative = QStringLiteral(
            "Un adaptateur local doit fournir un fichier .zixlive actualisé. Exportez le contexte "
            "puis choisissez ce fichier. Sans adaptateur, choisissez manuellement la platine. "
            "MASTER de synchronisation n’indique pas le son diffusé.");
    request.buttons = {QStringLiteral("Choisir .zixlive"), QStringLiteral("Exporter le contexte"),
                       QStringLiteral("Annuler")};
    return request;
}

}  // namespace

QCoro::Task<> BridgeApp::configureSignal() {
    const std::optional<AudibleScope> scope = signalScope();
    if (!scope) {
        showNotice(kNoScopeText);
        co_return;
    }
    Dialogs* dialogs = platform.dialogs;
    const AlertAnswer answer = dialogs->alert(signalDialog());
    // Taken before the first co_await, so the object's survival can be checked after each file
    // dialog.
    const QPointer<BridgeApp> self(this);

    if (answer.button == exportTemplate) {
        FilePanelRequest request;
        request.nameFilters = {QStringLiteral("JSON (*.json)")};
        request.suggestedName = QString::fromUtf8(kSignalTemplateFileName);
        const std::optional<QString> destination = co_await dialogs->saveFile(request);
        // A cancelled dialog or an empty path ends the flow without a message.
        if (!self || !destination || destination->isEmpty()) {
            co_return;
        }
        // The scope as it was when the DJ opened the dialog.
        const Result<void> written = writeSignalTemplate(*destination, *scope);
        if (written) {
            showNotice(kExportedText);
        } else {
            showProblem(kExportFailedText +
                        QStringLiteral(" Choisissez un dossier où vous pouvez écrire."));
        }
        co_return;
    }

    if (answer.button == chooseFile) {
        FilePanelRequest request;
        request.nameFilters = {QStringLiteral("Signal audible (*.zixlive)")};
        const std::optional<QString> chosen = co_await dialogs->openFile(request);
        // A path whose lowercased extension is not "zixlive" is dropped without a message, and the
        // previous file stays remembered.
        if (!self || !chosen || lowerCaseExtension(*chosen) != QLatin1String("zixlive")) {
            co_return;
        }
        // Only remembered: the file is read each time a signal is needed.
        setup.signalURL = *chosen;
        // Re-applies the follow mode, so the newly chosen file is taken into account.
        modeChanged();
        showNotice(kChosenText);
    }
}

void BridgeApp::audibleChanged() {
    // Turning Auto on needs a signal readable right now; otherwise the toggle is unchecked again
    // and the mode picker is unlocked.
    if (controls.audibleToggle->isChecked() && !readSignal()) {
        controls.audibleToggle->setChecked(false);
        controls.modePicker->setEnabled(true);
        showNotice(kNoSignalText);
        refreshSetup();
        return;
    }
    // While Auto is on, the follow mode comes from the signal, so the picker stays disabled.
    controls.modePicker->setEnabled(!controls.audibleToggle->isChecked());
    modeChanged();
}

void BridgeApp::forgetSignal() {
    controls.audibleToggle->setChecked(false);
    controls.modePicker->setEnabled(true);
    setup.signalURL.reset();
}

std::optional<AudibleSignal> BridgeApp::readSignal() {
    if (!setup.signalURL) {
        return std::nullopt;
    }
    // The current scope is passed even when it is empty, along with the current time, so
    // readSignalFile judges the file against the present selection.
    return readSignalFile(*setup.signalURL, signalScope(), platform.now());
}

std::optional<AudibleScope> BridgeApp::signalScope() const {
    if (!tracking.selectedTarget || page.eventId.isEmpty() || page.catalogKey.isEmpty() ||
        tracking.selectedProcessStarted.isEmpty()) {
        return std::nullopt;
    }
    AudibleScope scope;
    scope.source = rawValue(setup.software);
    scope.eventId = page.eventId;
    scope.catalogKey = page.catalogKey;
    // The window id goes out as decimal text, while the process id stays a number.
    scope.windowId = QString::number(tracking.selectedTarget->windowID);
    scope.processId = tracking.selectedTarget->processID;
    scope.applicationId = tracking.selectedTarget->applicationID;
    scope.processStarted = tracking.selectedProcessStarted;
    scope.deckCount = setup.deckCount;
    return scope;
}

}  // namespace zix
