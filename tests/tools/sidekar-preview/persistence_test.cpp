// --data: events, grants and requests survive a restart; tokens are never written in clear;
// a damaged file is left aside without stopping the service.
#include "preview_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zix::preview::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string everythingUnder(const std::string& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
    }
    return all;
}

TEST(Persistence, EventsGrantsAndRequestsSurviveARestart) {
    const std::string data = temporaryFolder() + "/data";
    std::string event;
    std::string token;
    {
        PreviewProcess first({"--data", data});
        ASSERT_TRUE(first.running()) << first.errors();
        event = first.createEvent("Soirée durable");
        token = first.tokenFor(event);
        first.client().Post("/live-sidekar-guest", httplib::Params{{"event", event},
                                                                   {"title", "Kiss"},
                                                                   {"artist", "Prince"},
                                                                   {"guestName", "Ana"}});
        auto accepted = first.client().Patch(
                "/api/live-sidekar-inbox", bearer(token),
                R"({"id":"req-1","status":"accepted","expectedStatus":"new"})", "application/json");
        ASSERT_EQ(accepted->status, 200);
        EXPECT_EQ(first.stop(), 0);
    }
    const std::string saved = everythingUnder(data);
    EXPECT_EQ(saved.find(token), std::string::npos);
    EXPECT_NE(saved.find(sha256Hex(token)), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat((data + "/events/" + event + ".json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A damaged file beside it is skipped and kept.
    std::ofstream(data + "/events/evt-ffffffffffff.json") << "{\"version\":1,";

    PreviewProcess second({"--data", data});
    ASSERT_TRUE(second.running()) << second.errors();
    auto inbox = second.client().Get("/api/live-sidekar-inbox", bearer(token));
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->status, 200);
    const json list = json::parse(inbox->body);
    ASSERT_EQ(list["requests"].size(), 1u);
    EXPECT_EQ(list["requests"][0]["status"], "accepted");

    // New requests continue the numbering instead of reusing req-1.
    second.client().Post("/live-sidekar-guest", httplib::Params{{"event", event},
                                                                {"title", "Levels"},
                                                                {"artist", "Avicii"},
                                                                {"guestName", "Tom"}});
    auto again = second.client().Get("/api/live-sidekar-inbox", bearer(token));
    EXPECT_EQ(json::parse(again->body)["requests"][1]["id"], "req-2");
    EXPECT_TRUE(fs::exists(data + "/events/evt-ffffffffffff.json"));
    EXPECT_EQ(second.stop(), 0);
    EXPECT_NE(second.errors().find("evt-ffffffffffff"), std::string::npos);
}

}  // namespace
}  // namespace zix::preview::testing
