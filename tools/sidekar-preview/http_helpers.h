#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zix::preview {

void sendJson(httplib::Response& res, int status, const nlohmann::json& body);
void sendError(httplib::Response& res, int status, const std::string& message);
void sendHtml(httplib::Response& res, int status, const std::string& html);

// Deepest nesting of arrays and objects a body may have. Parsing, copying and freeing a
// JSON value recurse once per level, so a deeper body could exhaust the stack.
constexpr int maxJsonDepth = 64;

// Whether the arrays and objects of `text` nest at most maxDepth deep (brackets inside
// strings do not count). Cheap enough to run on every body before parsing it.
bool jsonDepthWithin(std::string_view text, int maxDepth);

// The request body as JSON when it is at most maxBytes long, nests at most maxJsonDepth
// deep and parses; otherwise the answer (413 or 400) is already set and nothing is returned.
std::optional<nlohmann::json> jsonBody(const httplib::Request& req, httplib::Response& res,
                                       std::size_t maxBytes);

// JSON for a <script type="application/json"> block: no "<" can close the element.
std::string scriptSafeJson(const nlohmann::json& value);

}  // namespace zix::preview
