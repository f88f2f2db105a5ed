#pragma once

#include "profiles/dj_software.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace zix {

struct TrackingState;

// What a job started on the tracking state (a cycle, a profile, an editor capture, a zone
// test) remembers so that, after each wait, it can tell whether its work is still wanted.
// Work is dropped, never cancelled: whatever makes it meaningless bumps `generation`.
class WorkTicket {
public:
    // Whether the application object went away: nothing of it may be touched then.
    bool gone() const { return alive_.expired(); }
    // Gone, or work in flight was dropped since the job started.
    bool overtaken() const;
    // Overtaken, another window pinned, or (for a tracking cycle) tracking switched off.
    bool stale() const;
    // A tracking cycle's ticket: stale too once tracking is off.
    WorkTicket& whileTracking() {
        needsTracking_ = true;
        return *this;
    }

private:
    friend struct TrackingState;
    WorkTicket(std::weak_ptr<const char> alive, const TrackingState& state,
               std::optional<DJWindowIdentity> target, quint64 generation)
        : alive_(std::move(alive)),
          state_(&state),
          target_(std::move(target)),
          generation_(generation) {}

    std::weak_ptr<const char> alive_;
    const TrackingState* state_;
    std::optional<DJWindowIdentity> target_;
    quint64 generation_;
    bool needsTracking_ = false;
};

}  // namespace zix
