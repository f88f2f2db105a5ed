#pragma once

#include "event_store.h"
#include "service_settings.h"

#include <httplib.h>

namespace zix::preview {

// The four service paths of the event page, the inbox and the public "now playing" answer.
void installApiRoutes(httplib::Server& server, EventStore& store, const ServiceSettings& settings);

}  // namespace zix::preview
