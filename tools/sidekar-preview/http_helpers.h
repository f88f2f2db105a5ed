#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zix::preview {

void sendJson(httplib::Response& res, int status, const nlohmann::json& body);
void sendError(httplib::Response& res, int status, const std::string& message);
void sendHtml(httplib::Response& res, int status, const std::string& html);

// The request body as JSON when it is at most maxBytes long and parses; otherwise the
// answer (413 or 400) is already set and nothing is returned.
std::optional<nlohmann::json> jsonBody(const httplib::Request& req, httplib::Response& res,
                                       std::size_t maxBytes);

// JSON for a <script type="application/json"> block: no "<" can close the element.
std::string scriptSafeJson(const nlohmann::json& value);

}  // namespace zix::preview
