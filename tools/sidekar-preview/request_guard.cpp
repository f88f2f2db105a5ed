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

void installRequestGuard(httplib::Server& server, const ServiceSettings& settings) {
    server.set_pre_routing_handler(
            [&settings](const httplib::Request& req, httplib::Response& res) {
                if (!acceptableHost(req, settings)) {
                    sendError(res, 421, "Hôte refusé : utilisez " + ownOrigin(settings) + ".");
                    return httplib::Server::HandlerResponse::Handled;
                }
                if (changesState(req.method) && !acceptableOrigin(req, settings)) {
                    sendError(res, 403, "Requête refusée : elle ne vient pas de cette page.");
                    return httplib::Server::HandlerResponse::Handled;
                }
                return httplib::Server::HandlerResponse::Unhandled;
            });
}

}  // namespace zix::preview
