// The DJ area's pairing file: what the panel's strict import accepts.
#include "preview_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", or -1.
long long parseUtc(const std::string& text) {
    // Zeroing the struct leaves tm_isdst and every field sscanf does not fill at known values
    // before timegm reads them.
    std::tm tm{};
    char zone = 0;
    // Requiring exactly 20 characters and a final 'Z' read by %c refuses zone offsets such as
    // "+01:00" and fractional seconds, which would change the length or the last character.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
        zone != 'Z') {
        return -1;
    }
    // sscanf yields the calendar year and a month from 1 to 12, while std::tm counts years from
    // 1900 and months from 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, whereas mktime would apply the machine's local zone.
    return timegm(&tm);
}

TEST(Pairing, DownloadIsAVersionOneFileWithAFreshTokenAndTheEventPage) {
    PreviewProcess preview;
    const std::string event = preview.createEvent("Soirée « Rooftop »");
    auto res = preview.client().Post("/live-sidekar-dj/pairing", httplib::Params{{"event", event}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->get_header_value("Content-Disposition").find(".zixbridge\""), std::string::npos);
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_LT(res->body.size(), 20000u);

    const json file = json::parse(res->body);
    EXPECT_TRUE(file["version"].is_number_integer());
    EXPECT_EQ(file["version"], 1);
    EXPECT_EQ(file["eventId"], event);
    EXPECT_EQ(file["eventName"], "Soirée « Rooftop »");
    // Exactly 64 lowercase hex digits; capitals or any other length fail the match.
    EXPECT_TRUE(std::regex_match(file["token"].get<std::string>(), std::regex("^[a-f0-9]{64}$")));

    const long long expires = parseUtc(file["expiresAt"]);
    const long long now = std::time(nullptr);
    // Both bounds use the same `now`, so the expiry must lie between one hour and 48 hours after
    // the download.
    EXPECT_GT(expires, now + 3600);  // some hours ahead
    EXPECT_LT(expires, now + 48 * 3600);

    // http on 127.0.0.1 with the real port, path exactly /live-sidekar, no fragment or user.
    const std::string appUrl = file["appUrl"];
    const std::string prefix = preview.origin() + "/live-sidekar?";
    ASSERT_EQ(appUrl.rfind(prefix, 0), 0u) << appUrl;
    const std::string query = appUrl.substr(prefix.size());
    // Wrapping the query in '&' on both sides lets one search match "event=<id>" whether it comes
    // first, last or in the middle, and never as the tail of another name such as "xevent=".
    EXPECT_NE(("&" + query + "&").find("&event=" + event + "&"), std::string::npos);
    EXPECT_EQ(appUrl.find('#'), std::string::npos);
    // Removing the origin turns the absolute URL into a path, since the client already targets
    // that host and port.
    auto page = preview.client().Get(appUrl.substr(preview.origin().size()).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("data-event-id=\"" + event + "\""), std::string::npos);

    // Each download is a new grant; earlier ones keep working until they expire.
    const std::string second = preview.tokenFor(event);
    // tokenFor downloads another pairing, so this compares two separate downloads for the same
    // event.
    EXPECT_NE(second, file["token"]);
    for (const std::string& token : {file["token"].get<std::string>(), second}) {
        auto inbox = preview.client().Get("/api/live-sidekar-inbox", bearer(token));
        EXPECT_EQ(inbox->status, 200);
    }
}

TEST(Pairing, NoFileForTheDemoOrAnUnknownEvent) {
    PreviewProcess preview;
    // The empty string checks that a blank event value is refused like an unknown one.
    for (const char* event : {"demo", "evt-000000000000", ""}) {
        auto res = preview.client().Post("/live-sidekar-dj/pairing",
                                         httplib::Params{{"event", event}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << event;
        EXPECT_EQ(res->body.find("token"), std::string::npos);
    }
    auto unnamed =
            preview.client().Post("/live-sidekar-dj/events", httplib::Params{{"name", "  "}});
    EXPECT_EQ(unnamed->status, 400);
    auto tooLong = preview.client().Post("/live-sidekar-dj/events",
                                         httplib::Params{{"name", std::string(81, 'n')}});
    EXPECT_EQ(tooLong->status, 400);
}

}  // namespace
}  // namespace zix::preview::testing
