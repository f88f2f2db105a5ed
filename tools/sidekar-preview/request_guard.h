#pragma once

#include "service_settings.h"

#include <httplib.h>

#include <string>

namespace zix::preview {

// The only Host value served: the address the preview listens on. Another name pointing at
// 127.0.0.1 (DNS rebinding) must not reach the DJ area or the service paths.
std::string expectedHost(const ServiceSettings& settings);
std::string ownOrigin(const ServiceSettings& settings);

// Refuses, before any route runs, a request whose Host is not the listening address, and a
// state-changing request (any method but GET, HEAD, OPTIONS) that another site could have
// made: its Origin must be this preview's own origin. A request without Origin passes only
// with an Authorization header, which browsers never add on their own (the panel's inbox
// client sends no Origin).
void installRequestGuard(httplib::Server& server, const ServiceSettings& settings);

}  // namespace zix::preview
