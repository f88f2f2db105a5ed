#pragma once

#include "app/bridge_app.h"

#include <QPointer>

namespace zix {

// Hands the pages that the allocator keeps free (in every thread's arena) back to the
// system. A tick frees a whole window capture and the readings made from it; glibc keeps
// much of that for reuse, so the panel's resident memory would creep up run after run.
void returnFreedMemory();

// Returns freed memory when it goes out of scope, at most once per interval: declared before
// a tick's large values, it runs after they are gone, on every way out. Not after every
// tick: the next tick would fault the same pages in again (measured: +3 % of a core).
class FreedMemoryReturn {
public:
    static constexpr double intervalSeconds = 30;

    explicit FreedMemoryReturn(BridgeApp& app) : app_(&app) {}
    ~FreedMemoryReturn() {
        if (!app_) {
            return;
        }
        const double now = app_->platform.uptime();
        if (now - app_->tracking.freedMemoryReturnedAt >= intervalSeconds) {
            returnFreedMemory();
            app_->tracking.freedMemoryReturnedAt = now;
        }
    }
    FreedMemoryReturn(const FreedMemoryReturn&) = delete;
    FreedMemoryReturn& operator=(const FreedMemoryReturn&) = delete;

private:
    QPointer<BridgeApp> app_;
};

}  // namespace zix
