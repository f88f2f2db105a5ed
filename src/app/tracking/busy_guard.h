#pragma once

#include "app/bridge_app.h"

#include <QPointer>

namespace zix {

// Holds `busy` for one capture job: set when made, released when the job ends by any way
// (return, failure or exception). Holds are counted, so a job that ends never frees `busy`
// under another job still in flight. Does nothing at the end when the application object is
// already gone.
class BusyGuard {
public:
    explicit BusyGuard(BridgeApp& app) : app_(&app) {
        ++app.tracking.busyHolds;
        app.tracking.busy = true;
    }
    ~BusyGuard() {
        if (app_) {
            app_->releaseBusy();
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    QPointer<BridgeApp> app_;
};

}  // namespace zix
