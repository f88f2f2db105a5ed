// Status reports posted by the page: checked, kept (newest 50 per event), returned as JSON
// and shown as "now playing" on the guest page.
#include "preview_process.h"

#include <gtest/gtest.h>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

// A report valid in every field; the malformed cases each change a single key of it, and
// observedAt can be set so that stored reports can be told apart by order.
json report(const std::string& eventId, long long observedAt = 1700000000000) {
    return {{"source", "mixxx"},
            {"deckCount", 2},
            {"eventId", eventId},
            {"catalogKey", "demo-1"},
            {"status", "playing"},
            {"trackId", "demo-008"},
            {"deck", 2},
            {"note", "Platine 2 · lecture confirmée"},
            {"observedAt", observedAt},
            {"followKind", "manual"},
            {"audibleConfirmed", false}};
}

class PerformanceTest : public ::testing::Test {
protected:
    // Sends the JSON body with the given headers, such as bearer(token); client() adds the
    // preview's own Origin to each request.
    httplib::Result post(const json& body, const httplib::Headers& headers = {},
                         const std::string& event = "demo") {
        return preview.client().Post("/api/live-sidekar-performance?event=" + event, headers,
                                     body.dump(), "application/json");
    }
    // Reads the stored reports back; on a failed or non-200 read the EXPECT records the failure
    // and a null json is returned so the test goes on.
    json kept(const httplib::Headers& headers = {}, const std::string& event = "demo") {
        auto res = preview.client().Get(("/api/live-sidekar-performance?event=" + event).c_str(),
                                        headers);
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body) : json();
    }

    // Each test gets its own preview, started when the fixture is built and stopped with SIGTERM
    // when it is destroyed.
    PreviewProcess preview;
};

TEST_F(PerformanceTest, DemoReportIsKeptAndShownAsNowPlaying) {
    auto res = post(report("demo"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;

    const json answer = kept();
    EXPECT_EQ(answer["eventId"], "demo");
    ASSERT_EQ(answer["reports"].size(), 1u);
    const json& r = answer["reports"][0];
    const json sent = report("demo");
    // Every field sent must come back unchanged; receivedAt is the only field the server adds that
    // is checked here.
    for (const auto& [key, value] : sent.items()) {
        EXPECT_EQ(r[key], value) << key;
    }
    EXPECT_TRUE(r["receivedAt"].is_number_integer());
    // demo-008 is looked up in the demonstration catalog.
    EXPECT_EQ(answer["nowPlaying"]["title"], "Levels");
    EXPECT_EQ(answer["nowPlaying"]["artist"], "Avicii");
    EXPECT_EQ(answer["nowPlaying"]["deck"], 2);

    auto guest = preview.client().Get("/live-sidekar-guest?event=demo");
    EXPECT_NE(guest->body.find("Levels — Avicii"), std::string::npos);
    EXPECT_NE(guest->body.find("Platine 2"), std::string::npos);

    // A report that is not "playing" clears what the guests see.
    json paused = report("demo");
    paused["status"] = "paused";
    // The answer is not checked; only its effect on nowPlaying is.
    post(paused);
    EXPECT_TRUE(kept()["nowPlaying"].is_null());
    // The separate "now" endpoint must agree with the performance read.
    auto now = preview.client().Get("/api/live-sidekar-now?event=demo");
    EXPECT_TRUE(json::parse(now->body)["nowPlaying"].is_null());
}

TEST_F(PerformanceTest, MalformedReportsAreRefusedAndNotKept) {
    // Each case turns the valid report into an invalid one by changing or removing one key.
    const struct {
        const char* label;
        const char* key;
        json value;  // null with erase = true removes the key
        bool erase;
    } cases[] = {
            {"missing note", "note", nullptr, true},
            {"missing trackId (null is required, not absence)", "trackId", nullptr, true},
            {"deck as text", "deck", "1", false},
            {"deck 0", "deck", 0, false},
            {"trackId as number", "trackId", 8, false},
            {"status in capitals", "status", "PLAYING", false},
            {"unknown follow kind", "followKind", "auto", false},
            {"audibleConfirmed as text", "audibleConfirmed", "true", false},
            {"observedAt with a fraction", "observedAt", 1.5, false},
            {"note of 500 characters", "note", std::string(500, 'n'), false},
            {"another event", "eventId", "evt-0123456789ab", false},
            {"title that is not a text", "title", 3, false},
    };
    // A fresh copy per case, so each request carries a single fault and the 400 can be tied to
    // that key.
    for (const auto& c : cases) {
        json body = report("demo");
        if (c.erase) {
            body.erase(c.key);
        } else {
            body[c.key] = c.value;
        }
        auto res = post(body);
        ASSERT_TRUE(res) << c.label;
        EXPECT_EQ(res->status, 400) << c.label;
        EXPECT_TRUE(json::parse(res->body)["error"].is_string()) << c.label;
    }
    // A JSON array is valid JSON but not an object, so it is refused.
    EXPECT_EQ(post(json::array())->status, 400);
    auto notJson = preview.client().Post("/api/live-sidekar-performance?event=demo", "{",
                                         "application/json");
    EXPECT_EQ(notJson->status, 400);
    // 20000 leading spaces push the body past the size limit although the JSON after them is
    // valid, which is why the answer is 413 rather than 400.
    auto huge = preview.client().Post("/api/live-sidekar-performance?event=demo",
                                      std::string(20000, ' ') + report("demo").dump(),
                                      "application/json");
    EXPECT_EQ(huge->status, 413);
    // None of the refused bodies above was stored.
    EXPECT_TRUE(kept()["reports"].empty());

    // Nulls where the status event allows them are fine.
    json nothing = report("demo");
    nothing["trackId"] = nullptr;
    nothing["deck"] = nullptr;
    nothing["status"] = "reading";
    // trackId and deck may be null when present; contrast with the case where trackId is missing
    // altogether and is refused.
    EXPECT_EQ(post(nothing)->status, 200);
}

TEST_F(PerformanceTest, PairedEventKeepsTheNewestFiftyBehindItsToken) {
    const std::string event = preview.createEvent("Soirée");
    const std::string token = preview.tokenFor(event);
    // 60 reports with observedAt 1000 to 1059, ten more than the 50 kept.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(post(report(event, 1000 + i), bearer(token), event)->status, 200);
    }
    // Without the token the paired event refuses even a valid report with 401.
    EXPECT_EQ(post(report(event), {}, event)->status, 401);
    const json answer = kept(bearer(token), event);
    ASSERT_EQ(answer["reports"].size(), 50u);
    // The ten oldest are dropped: 60 − 50 = 10, so the first kept is 1000 + 10 = 1010 and the last
    // 1059, in arrival order.
    EXPECT_EQ(answer["reports"].front()["observedAt"], 1010);
    EXPECT_EQ(answer["reports"].back()["observedAt"], 1059);
    // Reports are kept per event, so the demo event's list stays empty.
    EXPECT_TRUE(kept()["reports"].empty());  // the demonstration event saw none of them

    // A title the page resolved from its own (imported) catalog wins, escaped for guests.
    json imported = report(event);
    imported["trackId"] = "import-1";
    imported["title"] = "<b>Bold</b> & co";
    imported["artist"] = "Artiste local";
    post(imported, bearer(token), event);
    // The title and artist come from the report itself for a trackId not in the demo catalog, and
    // must appear HTML-escaped.
    auto guest = preview.client().Get(("/live-sidekar-guest?event=" + event).c_str());
    EXPECT_NE(guest->body.find("&lt;b&gt;Bold&lt;/b&gt; &amp; co — Artiste local"),
              std::string::npos);
    // The raw tag must appear nowhere on the page.
    EXPECT_EQ(guest->body.find("<b>Bold"), std::string::npos);
}

TEST_F(PerformanceTest, LibraryUploadReplacesTheEventCatalogOnlyWhenValid) {
    const std::string event = preview.createEvent("Soirée");
    const std::string token = preview.tokenFor(event);
    // Re-reads the event's library with the token each time it is called.
    const auto library = [&] {
        return json::parse(preview.client().Get("/api/live-sidekar-library", bearer(token))->body);
    };
    const json before = library();

    // 20001 tracks, each otherwise valid, so only their count can make the upload fail.
    json tooMany = json::array();
    for (int i = 0; i < 20001; ++i) {
        tooMany.push_back({{"id", std::to_string(i)}, {"title", "T"}, {"artist", "A"}});
    }
    // Refused in turn: a duplicate id "1", an empty artist, a 101-character id, too many tracks,
    // and tracks given as text.
    const json refused[] = {
            {{"tracks",
              {{{"id", "1"}, {"title", "A"}, {"artist", "B"}},
               {{"id", "1"}, {"title", "C"}, {"artist", "D"}}}}},
            {{"tracks", {{{"id", "1"}, {"title", "A"}, {"artist", ""}}}}},
            {{"tracks", {{{"id", std::string(101, 'i')}, {"title", "A"}, {"artist", "B"}}}}},
            {{"tracks", tooMany}},
            {{"tracks", "none"}},
    };
    for (const json& body : refused) {
        auto res = preview.client().Post("/api/live-sidekar-library", bearer(token), body.dump(),
                                         "application/json");
        EXPECT_EQ(res->status, 400);
    }
    // After every refusal the library is exactly as before, so a refused upload changes nothing.
    EXPECT_EQ(library(), before);

    const json tracks = {{{"id", "a"}, {"title", "Levels"}, {"artist", "Avicii"}},
                         {{"id", "b"}, {"title", std::string(120, 't')}, {"artist", "B"}}};
    auto res = preview.client().Post("/api/live-sidekar-library", bearer(token),
                                     json{{"tracks", tracks}}.dump(), "application/json");
    ASSERT_EQ(res->status, 200) << res->body;
    const json after = library();
    EXPECT_EQ(after["tracks"], tracks);
    // The key returned by the upload is the one the library now reports, and it differs from the
    // key before the upload.
    EXPECT_EQ(after["catalogKey"], json::parse(res->body)["catalogKey"]);
    EXPECT_NE(after["catalogKey"], before["catalogKey"]);
}

}  // namespace
}  // namespace zix::preview::testing
