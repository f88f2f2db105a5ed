/*
 * Looks up the stored calibration for the pinned window's application, the chosen software and the
 * deck count, and puts its regions and aspect into tracking.
 */
#include "app/bridge_app.h"

#include "profiles/calibration_store.h"

namespace zix {

CalibrationStore BridgeApp::calibrationStore() const {
    return CalibrationStore(*platform.settings);
}

void BridgeApp::restoreCalibration() {
    if (!tracking.selectedTarget || !platform.settings) {
        return;
    }
    CalibrationStore store = calibrationStore();
    // Nothing changes when no entry matches.
    if (const auto restored = zix::restoreCalibration(
                store, setup.software, tracking.selectedTarget->applicationID, setup.deckCount)) {
        tracking.regions = restored->regions;
        tracking.calibratedAspect = restored->aspect;
    }
}

}  // namespace zix
