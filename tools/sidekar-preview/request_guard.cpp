#include "request_guard.h"

#include "http_helpers.h"

namespace zix::preview {

std::string expectedHost(const ServiceSettings& settings) {
    return "127.0.0.1:" + std::to_string(settings.port);
}

std::string ownOrigin(const ServiceSettings& settings) {
    return "http://" + expectedHost(settings);
}

namespace {

bool acceptableHost(const httplib::Request& req, const ServiceSettings& settings) {
    if (!req.has_header("Host")) {
        return false;
    }
    const std::string host = req.get_header_value("Host");
    return host == expectedHost(settings) || (settings.port == 80 && host == "127.0.0.1");
}

bool changesState(const std::string& method) {
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

bool acceptableOrigin(const httplib::Request& req, const ServiceSettings& settings) {
    if (req.has_header("Origin")) {
        // "null" (a sandboxed frame, a file, or a cross-origin POST under the same-origin
        // referrer policy) is refused like any other site.
        return req.get_header_value("Origin") == ownOrigin(settings);
    }
    return req.has_header("Authorization");
}

}  // namespace

std::optional<Refusal> refusalOf(const httplib::Request& req, const ServiceSettings& settings) {
    if (!acceptableHost(req, settings)) {
        return Refusal{421, "Hôte refusé : utilisez " + ownOrigin(settings) + "."};
    }
    if (changesState(req.method) && !acceptableOrigin(req, settings)) {
        return Refusal{403, "Requête refusée : elle ne vient pas de cette page."};
    }
    return std::nullopt;
}

void installRequestGuard(DeadlineServer& server, const ServiceSettings& settings) {
    server.set_pre_routing_handler(
            [&settings](const httplib::Request& req, httplib::Response& res) {
                const std::optional<Refusal> refusal = refusalOf(req, settings);
                if (!refusal) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                sendError(res, refusal->status, refusal->message);
                return httplib::Server::HandlerResponse::Handled;
            });
    // The refused request's body is never read: left on the connection it would be taken
    // for the next request, one that no longer carries the refused Host or Origin.
    server.closeConnectionAfter([&settings](const httplib::Request& req) {
        return refusalOf(req, settings).has_value();
    });
}

}  // namespace zix::preview
