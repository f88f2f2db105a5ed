#include "app/bridge_app.h"

#include "app/panel/dialogs.h"
#include "signal/audible_signal.h"
#include "signal/signal_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace zix {

namespace {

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
        statusLabel->setText(kNoScopeText);
        co_return;
    }
    Dialogs* dialogs = platform.dialogs;
    const AlertAnswer answer = dialogs->alert(signalDialog());
    const QPointer<BridgeApp> self(this);

    if (answer.button == exportTemplate) {
        FilePanelRequest request;
        request.nameFilters = {QStringLiteral("JSON (*.json)")};
        request.suggestedName = QString::fromUtf8(kSignalTemplateFileName);
        const std::optional<QString> destination = co_await dialogs->saveFile(request);
        if (!self || !destination || destination->isEmpty()) {
            co_return;
        }
        // The scope as it was when the DJ opened the dialog.
        const Result<void> written = writeSignalTemplate(*destination, *scope);
        statusLabel->setText(written ? kExportedText : kExportFailedText);
        co_return;
    }

    if (answer.button == chooseFile) {
        FilePanelRequest request;
        request.nameFilters = {QStringLiteral("Signal audible (*.zixlive)")};
        const std::optional<QString> chosen = co_await dialogs->openFile(request);
        if (!self || !chosen || lowerCaseExtension(*chosen) != QLatin1String("zixlive")) {
            co_return;
        }
        // Only remembered: the file is read each time a signal is needed.
        signalURL = *chosen;
        modeChanged();
        statusLabel->setText(kChosenText);
    }
}

void BridgeApp::audibleChanged() {
    if (audibleToggle->isChecked() && !readSignal()) {
        audibleToggle->setChecked(false);
        modePicker->setEnabled(true);
        statusLabel->setText(kNoSignalText);
        refreshSetup();
        return;
    }
    modePicker->setEnabled(!audibleToggle->isChecked());
    modeChanged();
}

std::optional<AudibleSignal> BridgeApp::readSignal() {
    if (!signalURL) {
        return std::nullopt;
    }
    return readSignalFile(*signalURL, signalScope(), platform.now());
}

std::optional<AudibleScope> BridgeApp::signalScope() const {
    if (!selectedTarget || eventId.isEmpty() || catalogKey.isEmpty() ||
        selectedProcessStarted.isEmpty()) {
        return std::nullopt;
    }
    AudibleScope scope;
    scope.source = rawValue(software);
    scope.eventId = eventId;
    scope.catalogKey = catalogKey;
    scope.windowId = QString::number(selectedTarget->windowID);
    scope.processId = selectedTarget->processID;
    scope.applicationId = selectedTarget->applicationID;
    scope.processStarted = selectedProcessStarted;
    scope.deckCount = deckCount;
    return scope;
}

}  // namespace zix
