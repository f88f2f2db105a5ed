#pragma once

#include "app/bridge_app.h"

#include <QPointer>

namespace zix {

// Hands the free pages inside the allocator's arenas back to the system (a worker arena's
// top is left to the trim threshold, see keepArenaTopsSmall). A tick frees a whole window capture
// and the readings made from it; glibc keeps much of that for reuse, so the panel's resident memory
// would creep up run after run.
void returnFreedMemory();

// Fixes the allocator's thresholds for the whole process; called once at start. glibc
// otherwise raises them with the largest block freed (up to 64 MB of free space kept at an
// arena's top), and malloc_trim never shrinks the top of a worker thread's arena: after the
// whole window had been read, two recognition workers kept 21–31 MB free each for good.
// Blocks under 32 MB stay in the arenas, so captures are reused as before; a top of more
// than 16 MB goes back at once (at 4 MB, every tick faulted its buffers in again: a paused
// tick cost 36 ms of CPU instead of 7).
void keepArenaTopsSmall();

// While alive, a free top of more than 1 MB in any arena goes back to the system at once.
// For the rare whole-window reading, whose temporaries (tens of MB) a worker frees before
// the scope ends: under the usual threshold its arena would keep up to 16 MB of them, more
// than a tick needs, until a later reading happened to shrink it. Ticks on other workers in
// the meantime give back their own buffers too and fault them in again, once. Not nested:
// the first to end restores the usual threshold.
class ArenaTopsReturnedAtOnce {
public:
    ArenaTopsReturnedAtOnce();
    ~ArenaTopsReturnedAtOnce();
    ArenaTopsReturnedAtOnce(const ArenaTopsReturnedAtOnce&) = delete;
    ArenaTopsReturnedAtOnce& operator=(const ArenaTopsReturnedAtOnce&) = delete;
};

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
