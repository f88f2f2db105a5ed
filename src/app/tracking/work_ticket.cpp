/*
 * Decides whether a job's remembered generation, target and tracking need still match the live
 * tracking state.
 */
#include "app/tracking/work_ticket.h"

#include "app/tracking/tracking_state.h"

namespace zix {

bool WorkTicket::overtaken() const {
    return gone() || state_->generation != generation_;
}

bool WorkTicket::stale() const {
    return overtaken() || state_->selectedTarget != target_ || (needsTracking_ && !state_->enabled);
}

}  // namespace zix
