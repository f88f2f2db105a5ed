#include "app/panel/first_steps.h"

#include "app/bridge_app.h"

#include "profiles/calibration_store.h"

#include <QLabel>

namespace zix {

QString firstStepsText() {
    return QStringLiteral(
            "Premiers pas\n"
            "1. Ouvrez votre logiciel de DJ, platines visibles.\n"
            "2. Choisissez ce logiciel dans le menu ci-dessus.\n"
            "3. Associez l’événement avec « Associer l’événement ».");
}

// A first start explains itself until a DJ window is pinned; once a calibration is stored
// the DJ has been through these steps and the wait needs no words.
void BridgeApp::refreshFirstSteps() {
    if (!controls.firstStepsLabel) {
        return;
    }
    bool shown = !tracking.selectedTarget.has_value();
    if (shown && platform.settings) {
        shown = !calibrationStore().holdsAnyCalibration();
    }
    controls.firstStepsLabel->setVisible(shown);
}

}  // namespace zix
