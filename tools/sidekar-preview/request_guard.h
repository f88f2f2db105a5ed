#pragma once

#include "request_deadline.h"
#include "service_settings.h"

#include <httplib.h>

#include <optional>
#include <string>

namespace zix::preview {

// The only Host value served: the address the preview listens on. Another name pointing at
// 127.0.0.1 (DNS rebinding) must not reach the DJ area or the service paths.
std::string expectedHost(const ServiceSettings& settings);
std::string ownOrigin(const ServiceSettings& settings);

struct Refusal {
    int status = 0;
    std::string message;
};

// Why a request must not reach any route, if it must not: a Host that is not the listening
// address (421), or a state-changing request another site could have made (403).
std::optional<Refusal> refusalOf(const httplib::Request& req, const ServiceSettings& settings);

// Refuses, before any route runs, a request whose Host is not the listening address, and a
// state-changing request (any method but GET, HEAD, OPTIONS) that another site could have
// made: its Origin must be this preview's own origin. A request without Origin passes only
// with an Authorization header, which browsers never add on their own (the panel's inbox
// client sends no Origin). The connection of a refused request ends after the answer.
void installRequestGuard(DeadlineServer& server, const ServiceSettings& settings);

}  // namespace zix::preview
