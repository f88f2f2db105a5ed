#include "app/bridge_app.h"

#include "app/page/page_catalog.h"
#include "app/panel/dialogs.h"
#include "core/display_text.h"
#include "service/pairing_file.h"

#include <QDateTime>
#include <QLabel>
#include <QTimeZone>

namespace zix {

namespace {

// Long enough for any real event name, short enough to keep the alert readable.
constexpr int shownEventNameLength = 80;

AlertRequest confirmation(const Pairing& pairing) {
    AlertRequest request;
    // The event name is the service's text: the alert shows it as plain text.
    request.message = QStringLiteral("Associer ") +
                      firstCharacters(withoutBidiControls(pairing.eventName), shownEventNameLength);
    request.informative =
            QStringLiteral("Connexion privée à ") + hostForDisplay(pairing.appUrl) +
            QStringLiteral(
                    ". Le Zadoze utilise uniquement cet événement, jusqu’à expiration de "
                    "l’accès. Le fichier ne sera pas enregistré par l’application.");
    request.buttons = {QStringLiteral("Associer"), QStringLiteral("Annuler")};
    return request;
}

}  // namespace

QCoro::Task<> BridgeApp::pairEvent() {
    FilePanelRequest request;
    request.title = QStringLiteral("Choisir le fichier ZIX-RAVERER-Zadoze.zixbridge");
    // One filter, so that .zixbridge and JSON files are selectable together.
    request.nameFilters = {QStringLiteral("ZIX-RAVERER-Zadoze (*.zixbridge *.json)")};

    const QPointer<BridgeApp> self(this);
    Dialogs* dialogs = platform.dialogs;
    const std::optional<QString> chosen = co_await dialogs->openFile(request);
    if (!self || !chosen || chosen->isEmpty()) {
        co_return;
    }

    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform.now(), QTimeZone::utc());
    const Result<Pairing> pairing = readPairingFile(*chosen, now);
    if (!pairing) {
        // The previous pairing and page stay in force.
        showProblem(invalidPairingText);
        co_return;
    }

    const AlertAnswer answer = dialogs->alert(confirmation(pairing.value()));
    if (!self || answer.button != 0) {
        co_return;
    }
    page.token = pairing.value().token;
    page.sourceURL = pairing.value().appUrl;
    loadPage();
}

}  // namespace zix
