#include "app/bridge_app.h"

#include "profiles/calibration_store.h"

namespace zix {

CalibrationStore BridgeApp::calibrationStore() const {
    return CalibrationStore(*platform.settings);
}

void BridgeApp::restoreCalibration() {
    if (!selectedTarget || !platform.settings) {
        return;
    }
    CalibrationStore store = calibrationStore();
    if (const auto restored = zix::restoreCalibration(store, software,
                                                      selectedTarget->applicationID, deckCount)) {
        regions = restored->regions;
        calibratedAspect = restored->aspect;
    }
}

}  // namespace zix
