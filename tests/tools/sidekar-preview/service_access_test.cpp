// The four service paths and the inbox open only with a valid, unexpired bearer token of the
// event; the demonstration event reaches the performance path without one.
#include "preview_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

// One request to send: an HTTP method, a path and a JSON body, which is empty for GETs.
struct Call {
    const char* method;
    const char* path;
    std::string body;
};

// Appends query to the path. GET sends no body; POST sends the body as JSON, and every other
// method goes out as a PATCH with a JSON body. A failed connection yields a falsy Result, which
// callers check with ASSERT_TRUE.
httplib::Result send(const PreviewProcess& preview, const Call& call,
                     const httplib::Headers& headers, const std::string& query = "") {
    auto client = preview.client();
    const std::string path = std::string(call.path) + query;
    const std::string method = call.method;
    if (method == "GET")
        return client.Get(path.c_str(), headers);
    if (method == "POST")
        return client.Post(path.c_str(), headers, call.body, "application/json");
    return client.Patch(path.c_str(), headers, call.body, "application/json");
}

// A performance report whose eventId is the event passed to protectedCalls, so the POST body names
// the same event as the request.
json statusReport(const std::string& eventId) {
    return {{"source", "mixxx"},
            {"deckCount", 2},
            {"eventId", eventId},
            {"catalogKey", "k"},
            {"status", "playing"},
            {"trackId", "demo-008"},
            {"deck", 1},
            {"note", "Platine 1"},
            {"observedAt", 1700000000000},
            {"followKind", "manual"},
            {"audibleConfirmed", false}};
}

// Nine calls over five paths: library, ai, actions, performance and inbox. The inbox PATCH names
// req-404, so a call that gets past the gate answers 404.
std::vector<Call> protectedCalls(const std::string& eventId) {
    return {
            {"GET", "/api/live-sidekar-library", ""},
            {"POST", "/api/live-sidekar-library",
             R"({"tracks":[{"id":"x","title":"Levels","artist":"Avicii"}]})"},
            {"GET", "/api/live-sidekar-ai", ""},
            {"GET", "/api/live-sidekar-actions", ""},
            {"POST", "/api/live-sidekar-actions", R"({"type":"announce","text":"Bienvenue"})"},
            {"GET", "/api/live-sidekar-performance", ""},
            {"POST", "/api/live-sidekar-performance", statusReport(eventId).dump()},
            {"GET", "/api/live-sidekar-inbox", ""},
            {"PATCH", "/api/live-sidekar-inbox",
             R"({"id":"req-404","status":"accepted","expectedStatus":"new"})"},
    };
}

// Each call must refuse every row of the table with 401, a "Bearer" challenge and a JSON error.
// With the event's own token, it must succeed both with and without ?event= naming that event.
TEST(ServiceAccess, EveryProtectedCallNeedsTheEventsOwnToken) {
    PreviewProcess preview;
    const std::string event = preview.createEvent("Soirée");
    const std::string other = preview.createEvent("Autre soirée");
    const std::string token = preview.tokenFor(event);
    const std::string otherToken = preview.tokenFor(other);
    // Refusing this copy means the token is matched in its exact case.
    std::string upper = token;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(c));

    // Each row pairs a label for SCOPED_TRACE with headers and a query. Together they cover
    // malformed headers, the wrong scheme or scheme case, a token naming a different event than
    // the one asked for, and demo named alongside a token.
    const struct {
        const char* label;
        httplib::Headers headers;
        std::string query;
    } refused[] = {
            {"no header", {}, ""},
            {"unknown token", bearer(randomHexToken()), ""},
            {"token in upper case", bearer(upper), ""},
            {"token followed by more text", bearer(token + " x"), ""},
            {"token cut short", bearer(token.substr(1)), ""},
            {"other scheme", {{"Authorization", "Basic " + token}}, ""},
            {"lower-case scheme", {{"Authorization", "bearer " + token}}, ""},
            {"token of another event", bearer(otherToken), "?event=" + event},
            {"event named differs from the token's", bearer(token), "?event=" + other},
            {"demo named with a token", bearer(token), "?event=demo"},
            {"no header, event named", {}, "?event=" + event},
    };
    // 9 calls times 11 rows gives 99 refused requests, plus 18 accepted ones.
    for (const Call& call : protectedCalls(event)) {
        SCOPED_TRACE(std::string(call.method) + " " + call.path);
        for (const auto& r : refused) {
            SCOPED_TRACE(r.label);
            auto res = send(preview, call, r.headers, r.query);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 401);
            EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
            // Parsing with exceptions off returns a discarded value on bad JSON, so the
            // expectation fails instead of the test throwing.
            const json body = json::parse(res->body, nullptr, false);
            EXPECT_TRUE(body.is_object() && body["error"].is_string());
        }
        for (const std::string& query : {std::string(), "?event=" + event}) {
            auto res = send(preview, call, bearer(token), query);
            ASSERT_TRUE(res);
            // The inbox change names a request that does not exist: past the gate, 404.
            const int expected = std::string(call.method) == "PATCH" ? 404
                                 : std::string(call.path) == "/api/live-sidekar-actions" &&
                                                 std::string(call.method) == "POST"
                                         ? 201
                                         : 200;
            // Prints the query and body with a failure, to show which variant failed and what the
            // server said.
            EXPECT_EQ(res->status, expected) << query << " " << res->body;
        }
    }
}

// With no header and ?event=demo, only the GET and POST on the performance path get 200; the other
// seven calls get 401.
TEST(ServiceAccess, DemoEventReachesOnlyThePerformancePathWithoutToken) {
    PreviewProcess preview;
    for (const Call& call : protectedCalls("demo")) {
        SCOPED_TRACE(std::string(call.method) + " " + call.path);
        auto res = send(preview, call, {}, "?event=demo");
        ASSERT_TRUE(res);
        const bool performance = std::string(call.path) == "/api/live-sidekar-performance";
        EXPECT_EQ(res->status, performance ? 200 : 401) << res->body;
    }
}

// Writes an event file before the process starts with --data. Its grants hold SHA-256 hashes of
// the tokens, with expiry in epoch milliseconds: one already past by 1 s, one good for 3600000 ms,
// an hour.
TEST(ServiceAccess, ExpiredGrantIsRefusedWhileALaterOneStillOpensTheEvent) {
    const std::string data = temporaryFolder();
    std::filesystem::create_directories(data + "/events");
    const std::string expired = randomHexToken();
    const std::string valid = randomHexToken();
    // Milliseconds since the epoch, the unit of expiresAtMs.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const json saved = {
            {"version", 1},
            {"id", "evt-0123456789ab"},
            {"name", "Soirée enregistrée"},
            {"createdAt", "2024-05-01T20:00:00Z"},
            {"catalogKey", "lib-1"},
            {"catalog", json::array({{{"id", "1"}, {"title", "Levels"}, {"artist", "Avicii"}}})},
            {"grants",
             json::array({{{"tokenSha256", sha256Hex(expired)}, {"expiresAtMs", now - 1000}},
                          {{"tokenSha256", sha256Hex(valid)}, {"expiresAtMs", now + 3600000}}})},
            {"requests", json::array()},
            {"nextRequestNumber", 1},
            {"announcements", json::array()}};
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // process reads it.
    std::ofstream(data + "/events/evt-0123456789ab.json") << saved.dump();

    PreviewProcess preview({"--data", data});
    ASSERT_TRUE(preview.running()) << preview.errors();
    auto refused = preview.client().Get("/api/live-sidekar-inbox", bearer(expired));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    // The error must mention expiry, which tells an expired grant apart from an unknown token.
    EXPECT_NE(json::parse(refused->body)["error"].get<std::string>().find("expiré"),
              std::string::npos);
    // The valid token alone, with no ?event=, opens the saved event; the title from the file
    // proves it was loaded.
    auto granted = preview.client().Get("/api/live-sidekar-library", bearer(valid));
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->status, 200);
    EXPECT_EQ(json::parse(granted->body)["eventId"], "evt-0123456789ab");
    EXPECT_EQ(json::parse(granted->body)["tracks"][0]["title"], "Levels");
}

}  // namespace
}  // namespace zix::preview::testing
