#pragma once

#include "event_store.h"
#include "service_settings.h"

#include <httplib.h>

namespace zix::preview {

// The event page, its assets, the guide, the DJ area and the guest page.
void installPageRoutes(httplib::Server& server, EventStore& store, const ServiceSettings& settings);

}  // namespace zix::preview
