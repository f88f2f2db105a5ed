#pragma once

#include "service/guest_request.h"

#include <QString>

namespace zix {

// A request's status as the DJ reads it ("nouvelle", "en attente", …); an unknown status as
// the service wrote it.
QString requestStatusText(const QString& status);

// The detail line of the selected request: guest, local "HH:mm" of its creation (the
// service's text when it is no internet date-time), supports, status, message.
QString requestDetailLine(const SidekarGuestRequest& request);

}  // namespace zix
