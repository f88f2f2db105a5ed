/*
 * Builds the preview server's HTTP answers and checks request bodies before routes use them.
 * sendJson, sendError and sendHtml set the status and the content type. jsonBody applies three
 * checks in order: a size limit, a cheap bracket-depth scan, then a parse that does not throw.
 * When a check fails, jsonBody sets the 413 or 400 answer itself, so a caller only has to return
 * on nullopt. scriptSafeJson turns a value into text that can sit inside an HTML script element.
 */
#include "http_helpers.h"

namespace zix::preview {

using nlohmann::json;

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Compact output (indent -1) with ensure_ascii off; the replace handler puts U+FFFD in place
    // of invalid UTF-8 instead of throwing, so any value can be sent.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, {{"error", message}});
}

void sendHtml(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, "text/html; charset=utf-8");
}

// A single pass that only tracks whether it is inside a string and whether the previous character
// was a backslash. For example, {"a":"[["} reaches depth 1 only, because the brackets inside the
// string are skipped.
bool jsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                // A backslash makes the next character literal, so \" inside a string does not end
                // it.
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) {
                    return false;
                }
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

std::optional<json> jsonBody(const httplib::Request& req, httplib::Response& res,
                             std::size_t maxBytes) {
    if (req.body.size() > maxBytes) {
        sendError(res, 413, "Requête trop volumineuse.");
        return std::nullopt;
    }
    // The depth scan runs before parsing, so the recursive parser never receives a deeply nested
    // body.
    if (!jsonDepthWithin(req.body, maxJsonDepth)) {
        sendError(res, 400, "JSON trop imbriqué.");
        return std::nullopt;
    }
    // With exceptions off, bad input yields a discarded value instead of throwing.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        sendError(res, 400, "JSON illisible.");
        return std::nullopt;
    }
    return body;
}

std::string scriptSafeJson(const json& value) {
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    // Each escaped character grows the text by five bytes; the extra 64 is headroom for a few of
    // them.
    out.reserve(text.size() + 64);
    // These characters only occur inside JSON strings, where the escapes mean the same.
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace zix::preview
