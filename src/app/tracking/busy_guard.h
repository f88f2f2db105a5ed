#pragma once

#include "app/bridge_app.h"

#include <QPointer>

namespace zix {

// Holds `busy` for one capture job: set when made, cleared when the job ends by any way
// (return, failure or exception). Does nothing at the end when the application object is
// already gone.
class BusyGuard {
public:
    explicit BusyGuard(BridgeApp& app) : app_(&app) { app.tracking.busy = true; }
    ~BusyGuard() {
        if (app_) {
            app_->tracking.busy = false;
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    QPointer<BridgeApp> app_;
};

}  // namespace zix
