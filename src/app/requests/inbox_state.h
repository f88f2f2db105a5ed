#pragma once

#include "app/platform.h"
#include "service/guest_request.h"

#include <QSet>
#include <QString>

#include <vector>

namespace zix {

// What the guest requests flows own: the last listing and what is already known of it.
struct InboxState {
    std::vector<SidekarGuestRequest> inboxItems;
    QSet<QString> inboxKnown;
    bool inboxInitialized = false;
    bool inboxBusy = false;
    double lastInboxPoll = distantPast;  // uptime seconds

    // The next listing starts afresh: it only learns what is already there.
    void forget() {
        inboxItems.clear();
        inboxKnown.clear();
        inboxInitialized = false;
        lastInboxPoll = distantPast;
    }
};

}  // namespace zix
