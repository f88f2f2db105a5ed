#include "app/bridge_app.h"

#include "app/panel/dialogs.h"
#include "service/address_entry.h"

#include <QLabel>

namespace zix {

void BridgeApp::configureAddress() {
    AlertRequest request;
    request.message = QStringLiteral("Adresse de ZIX RAVERER");
    request.informative = QStringLiteral(
            "Le site public fonctionne sans serveur local. Une prévisualisation locale peut être "
            "choisie pour le développement. Ce choix ouvre une démo et retire l’accès à "
            "l’événement précédent.");
    request.buttons = {QStringLiteral("Ouvrir la démo"), QStringLiteral("Annuler")};
    request.accessory = AlertAccessory{
            AlertAccessory::Kind::textField, addressFieldText(page.sourceURL), QSize(390, 26), {}};
    const AlertAnswer answer = platform.dialogs->alert(request);
    if (answer.button != 0) {
        return;
    }
    const AddressEntry entry = enteredAddress(answer.text);
    if (!entry.accepted()) {
        // The connection line keeps telling the state of the page in use.
        showProblem(entry.rejection);
        return;
    }
    // The previous event's access goes with its address.
    page.token.reset();
    page.sourceURL = *entry.demoURL;
    loadPage();
}

}  // namespace zix
