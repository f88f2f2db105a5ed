// Guest requests: sent from the guest page, listed by the inbox in the form the panel
// decodes, changed with PATCH and refused with 409 when the listed status is stale.
#include "preview_process.h"

#include <gtest/gtest.h>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

// Each test builds its own PreviewProcess and one fresh event with its token, and every helper
// below works on that event unless a caller names another.
class InboxTest : public ::testing::Test {
protected:
    // Every helper talks to the preview, so the test stops at once if it is not running; the event
    // is created first because tokenFor needs its id.
    void SetUp() override {
        ASSERT_TRUE(preview.running());
        event = preview.createEvent("Soirée");
        token = preview.tokenFor(event);
    }

    // Posts the guest form as plain form fields, the way the guest page does. An empty forEvent
    // means the fixture's event, so a test passes an id only to aim at another or an unknown
    // event. The result comes back unchecked so callers can read redirects and error codes.
    httplib::Result sendRequest(const std::string& title, const std::string& artist,
                                const std::string& guest, const std::string& message = "",
                                const std::string& forEvent = "") {
        return preview.client().Post("/live-sidekar-guest",
                                     httplib::Params{{"event", forEvent.empty() ? event : forEvent},
                                                     {"title", title},
                                                     {"artist", artist},
                                                     {"guestName", guest},
                                                     {"message", message}});
    }

    // Reads the inbox with the event's bearer token. A missing or non-200 answer is recorded as a
    // failure but the test goes on. With no answer at all an empty json comes back; a non-200
    // answer still has its body parsed.
    json inbox() {
        auto res = preview.client().Get("/api/live-sidekar-inbox", bearer(token));
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body) : json();
    }

    // Serializes the json body here, so tests write each change as an object, and PATCHes it with
    // the fixture's token.
    httplib::Result change(const json& body) {
        return preview.client().Patch("/api/live-sidekar-inbox", bearer(token), body.dump(),
                                      "application/json");
    }

    // Started again for each test, so no request or event leaks between tests.
    PreviewProcess preview;
    // Id of the event SetUp created; sendRequest uses it when forEvent is empty.
    std::string event;
    // Bearer token of that event, used by inbox() and change().
    std::string token;
};

TEST_F(InboxTest, GuestRequestReachesTheDjsListInThePanelsForm) {
    // The title has spaces around it and the message a CRLF, to check both are normalized: "
    // Levels " is stored as "Levels" and "\r\n" as "\n".
    auto sent = sendRequest("  Levels ", "Avicii", "Léa", "Pour mon anniversaire\r\nMerci !");
    ASSERT_TRUE(sent);
    // A new request answers with a 303 back to the guest page, and sent=1 in the query marks it as
    // new rather than supported.
    EXPECT_EQ(sent->status, 303);
    EXPECT_EQ(sent->get_header_value("Location"), "/live-sidekar-guest?event=" + event + "&sent=1");

    const json list = inbox();
    EXPECT_EQ(list["eventId"], event);
    ASSERT_EQ(list["requests"].size(), 1u);
    const json& r = list["requests"][0];
    // Exactly eight keys: the seven strings checked below plus the integer supportCount, so an
    // added or missing field fails here.
    EXPECT_EQ(r.size(), 8u);
    for (const char* key :
         {"id", "title", "artist", "guestName", "status", "createdAt", "message"}) {
        EXPECT_TRUE(r[key].is_string()) << key;
    }
    EXPECT_TRUE(r["supportCount"].is_number_integer());
    EXPECT_EQ(r["title"], "Levels");
    EXPECT_EQ(r["artist"], "Avicii");
    EXPECT_EQ(r["guestName"], "Léa");
    EXPECT_EQ(r["message"], "Pour mon anniversaire\nMerci !");
    EXPECT_EQ(r["status"], "new");
    EXPECT_EQ(r["supportCount"], 1);
    // Twenty characters is a UTC time to whole seconds ending in Z, as in the example beside the
    // check.
    EXPECT_EQ(r["createdAt"].get<std::string>().size(), 20u);  // 2024-05-01T20:15:03Z

    // The same song again, written differently, supports the first request.
    auto again = sendRequest("levels", "AVICII  ", "Tom");
    // Case and a trailing space differ from the first request, yet the redirect says supported=1,
    // and the list below still holds a single request.
    EXPECT_EQ(again->get_header_value("Location"),
              "/live-sidekar-guest?event=" + event + "&supported=1");
    // An explicit support on the request's id adds one more: 1 for Léa's request, +1 for Tom's
    // duplicate, +1 for this post, which gives the 3 checked below.
    auto support = preview.client().Post(
            "/live-sidekar-guest/support",
            httplib::Params{{"event", event}, {"id", r["id"].get<std::string>()}});
    EXPECT_EQ(support->status, 303);
    const json after = inbox();
    ASSERT_EQ(after["requests"].size(), 1u);
    EXPECT_EQ(after["requests"][0]["supportCount"], 3);

    // Another event's token sees none of it; the DJ area lists it.
    const std::string other = preview.createEvent("Autre");
    // A valid token for a different event reads an empty list, so the inbox is limited to the
    // token's own event.
    auto foreign = preview.client().Get("/api/live-sidekar-inbox", bearer(preview.tokenFor(other)));
    EXPECT_TRUE(json::parse(foreign->body)["requests"].empty());
    auto dj = preview.client().Get("/live-sidekar-dj");
    // The DJ area, fetched here with no bearer header, shows the request on one line: the status
    // "new" appears as "nouvelle", followed by the support count.
    EXPECT_NE(dj->body.find("Levels — Avicii · Léa · nouvelle · 3 soutien(s)"), std::string::npos);
}

TEST_F(InboxTest, ChangeSucceedsOnceAndAStaleExpectedStatusGets409) {
    sendRequest("Kiss", "Prince", "Ana");
    const std::string id = inbox()["requests"][0]["id"];

    // expectedStatus matches the stored "new", so the change applies, and the answer carries the
    // updated request.
    auto accepted = change({{"id", id}, {"status", "accepted"}, {"expectedStatus", "new"}});
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);
    EXPECT_EQ(json::parse(accepted->body)["request"]["status"], "accepted");

    // A second panel still believes the request is new.
    auto stale = change({{"id", id}, {"status", "refused"}, {"expectedStatus", "new"}});
    ASSERT_TRUE(stale);
    // 409 because the stored status is now "accepted", not the "new" this panel expected.
    EXPECT_EQ(stale->status, 409);
    EXPECT_TRUE(json::parse(stale->body)["error"].is_string());
    // The refused change left the stored status as it was.
    EXPECT_EQ(inbox()["requests"][0]["status"], "accepted");

    // Each step reads the current status first, so its expectedStatus is fresh: accepted, then
    // queued, played and refused. Every one of these moves must answer 200, including refused
    // after played.
    for (const char* next : {"queued", "played", "refused"}) {
        const std::string current = inbox()["requests"][0]["status"];
        auto res = change({{"id", id}, {"status", next}, {"expectedStatus", current}});
        EXPECT_EQ(res->status, 200) << next;
    }
    EXPECT_EQ(inbox()["requests"][0]["status"], "refused");
}

TEST_F(InboxTest, MalformedChangesAreRefusedAndChangeNothing) {
    sendRequest("Kiss", "Prince", "Ana");
    const std::string id = inbox()["requests"][0]["id"];
    // One row per bad body, with the status it must get. Only an unknown id gets 404. A bad status
    // value, a missing expectedStatus, a non-string status, a body that is not JSON, and a JSON
    // array all get 400.
    const struct {
        const char* label;
        std::string body;
        int status;
    } cases[] = {
            {"unknown request",
             json{{"id", "req-99"}, {"status", "accepted"}, {"expectedStatus", "new"}}.dump(), 404},
            {"unknown status",
             json{{"id", id}, {"status", "maybe"}, {"expectedStatus", "new"}}.dump(), 400},
            {"missing expectedStatus", json{{"id", id}, {"status", "accepted"}}.dump(), 400},
            {"status not a text", json{{"id", id}, {"status", 1}, {"expectedStatus", "new"}}.dump(),
             400},
            {"not JSON", "status=accepted", 400},
            {"a list", "[]", 400},
    };
    for (const auto& c : cases) {
        auto res = preview.client().Patch("/api/live-sidekar-inbox", bearer(token), c.body,
                                          "application/json");
        ASSERT_TRUE(res) << c.label;
        EXPECT_EQ(res->status, c.status) << c.label;
        // Even a body that is not JSON gets a JSON error answer, so the panel can always parse the
        // reply.
        EXPECT_TRUE(json::parse(res->body)["error"].is_string()) << c.label;
    }
    // None of the six refused bodies changed the request.
    EXPECT_EQ(inbox()["requests"][0]["status"], "new");
}

TEST_F(InboxTest, GuestFormRefusesBadInputAndEscapesWhatItShows) {
    // The rows exceed each limit by one: a title with no visible text or over 120 characters, an
    // empty guest name or one over 40, a message over 280, a control character, and a lead byte
    // "\xC3" with no continuation byte.
    const struct {
        const char* label;
        std::string title, artist, guest, message;
        int status;
    } refused[] = {
            {"empty title", "  ", "Prince", "Ana", "", 400},
            {"title of 121 characters", std::string(121, 't'), "Prince", "Ana", "", 400},
            {"no guest name", "Kiss", "Prince", "", "", 400},
            {"guest name of 41 characters", "Kiss", "Prince", std::string(41, 'g'), "", 400},
            {"message of 281 characters", "Kiss", "Prince", "Ana", std::string(281, 'm'), 400},
            {"control character", "Kiss\x07", "Prince", "Ana", "", 400},
            {"invalid UTF-8", "Kiss \xC3", "Prince", "Ana", "", 400},
    };
    for (const auto& c : refused) {
        auto res = sendRequest(c.title, c.artist, c.guest, c.message);
        ASSERT_TRUE(res) << c.label;
        EXPECT_EQ(res->status, c.status) << c.label;
        // A refusal re-renders the guest page with its error element, not a bare status.
        EXPECT_NE(res->body.find("id=\"guest-error\""), std::string::npos) << c.label;
    }
    // None of the seven refused forms reached the inbox.
    EXPECT_TRUE(inbox()["requests"].empty());
    // The demo event takes no guest requests (403), and an id no event has gets 404.
    EXPECT_EQ(sendRequest("Kiss", "Prince", "Ana", "", "demo")->status, 403);
    EXPECT_EQ(sendRequest("Kiss", "Prince", "Ana", "", "evt-000000000000")->status, 404);
    // A 9000-character title must get 413, not the 400 that a 121-character title gets, so an
    // oversized body is answered apart from the field limits.
    auto huge = preview.client().Post(
            "/live-sidekar-guest",
            httplib::Params{{"event", event}, {"title", std::string(9000, 'x')}});
    EXPECT_EQ(huge->status, 413);

    const std::string hostile = "<script>alert(1)</script>";
    // Markup goes into every field, and both pages that show requests are checked below.
    sendRequest(hostile, "<img src=x onerror=alert(2)>", "\"Ana\" & co", "<b>hi</b>");
    for (const std::string& path :
         {"/live-sidekar-guest?event=" + event, std::string("/live-sidekar-dj")}) {
        auto page = preview.client().Get(path.c_str());
        ASSERT_TRUE(page);
        // No raw tag from the request survives on either page.
        EXPECT_EQ(page->body.find("<script>alert"), std::string::npos) << path;
        EXPECT_EQ(page->body.find("<img src=x"), std::string::npos) << path;
        // The escaped title is present, which proves the text was shown and not dropped.
        EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos)
                << path;
    }
    EXPECT_EQ(inbox()["requests"][0]["title"], hostile);  // kept as sent, escaped on pages
}

TEST_F(InboxTest, AnnouncementsFromThePageShowOnTheGuestPage) {
    // The page posts an announcement with the token and gets 201. Its text holds "<" to check
    // escaping on the guest page later.
    auto posted = preview.client().Post("/api/live-sidekar-actions?event=" + event, bearer(token),
                                        R"({"type":"announce","text":"Dernier titre à 2 h <3"})",
                                        "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201);
    // A blank text, an unknown type and a non-string text each get 400, and none of them is listed
    // afterwards.
    for (const char* bad : {R"({"type":"announce","text":"  "})", R"({"type":"delete"})",
                            R"({"type":"announce","text":5})"}) {
        auto res = preview.client().Post("/api/live-sidekar-actions", bearer(token), bad,
                                         "application/json");
        EXPECT_EQ(res->status, 400) << bad;
    }
    auto listed = preview.client().Get("/api/live-sidekar-actions", bearer(token));
    const json actions = json::parse(listed->body)["actions"];
    // Only the one valid announcement is stored.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["text"], "Dernier titre à 2 h <3");
    auto guest = preview.client().Get(("/live-sidekar-guest?event=" + event).c_str());
    // The JSON list keeps the raw "<3", while the guest page shows it as "&lt;3".
    EXPECT_NE(guest->body.find("Dernier titre à 2 h &lt;3"), std::string::npos);
}

}  // namespace
}  // namespace zix::preview::testing
