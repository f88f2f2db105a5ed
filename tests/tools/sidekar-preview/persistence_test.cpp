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

// Concatenates the bytes of every regular file under the folder, recursively; only substring
// searches are done on the result, so file order does not matter.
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
        // The inner scope destroys the first process before the second starts on the same folder.
        PreviewProcess first({"--data", data});
        ASSERT_TRUE(first.running()) << first.errors();
        event = first.createEvent("Soirée durable");
        token = first.tokenFor(event);
        first.client().Post("/live-sidekar-guest", httplib::Params{{"event", event},
                                                                   {"title", "Kiss"},
                                                                   {"artist", "Prince"},
                                                                   {"guestName", "Ana"}});
        // req-1 is the id expected for the guest request just posted as the event's first;
        // expectedStatus names the status it is expected to have before the change.
        auto accepted = first.client().Patch(
                "/api/live-sidekar-inbox", bearer(token),
                R"({"id":"req-1","status":"accepted","expectedStatus":"new"})", "application/json");
        ASSERT_EQ(accepted->status, 200);
        // stop() sends SIGTERM, and an orderly shutdown must end with exit status 0.
        EXPECT_EQ(first.stop(), 0);
    }
    const std::string saved = everythingUnder(data);
    // The token never appears in any saved file while its SHA-256 hex digest does.
    EXPECT_EQ(saved.find(token), std::string::npos);
    EXPECT_NE(saved.find(sha256Hex(token)), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat((data + "/events/" + event + ".json").c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits, leaving only owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A damaged file beside it is skipped and kept.
    std::ofstream(data + "/events/evt-ffffffffffff.json") << "{\"version\":1,";

    // The second process reads the same folder, which now also holds the truncated file.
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
    // The new request sits at index 1 after the restored req-1 and is numbered req-2.
    EXPECT_EQ(json::parse(again->body)["requests"][1]["id"], "req-2");
    EXPECT_TRUE(fs::exists(data + "/events/evt-ffffffffffff.json"));
    EXPECT_EQ(second.stop(), 0);
    // The damaged file's name is reported on stderr, and the file stays on disk.
    EXPECT_NE(second.errors().find("evt-ffffffffffff"), std::string::npos);
}

// Only the integer 1 is the saved format: any other "version" leaves the file aside with a
// warning, and the service starts with the other events.
TEST(Persistence, AnEventFileWithAnotherVersionIsLeftAside) {
    const std::string data = temporaryFolder() + "/data";
    std::string event;
    std::string token;
    {
        PreviewProcess first({"--data", data});
        ASSERT_TRUE(first.running()) << first.errors();
        event = first.createEvent("Soirée versionnée");
        token = first.tokenFor(event);
        EXPECT_EQ(first.stop(), 0);
    }
    const std::string file = data + "/events/" + event + ".json";
    std::ifstream in(file, std::ios::binary);
    // The file as the first process wrote it, used as the base for every case.
    const json saved = json::parse(in);
    ASSERT_EQ(saved["version"], 1);

    struct Case {
        const char* version;  // JSON text
        bool loaded;
    };
    // Only the integer 1 loads. 4294967297 is 2^32 + 1 and 18446744073709551617 is 2^64 + 1, both
    // equal to 1 once cut to 32 or 64 bits; 1.0, 1.9 and 1e300 are not integers equal to 1.
    const Case cases[] = {{"1", true},      {"\"1\"", false},      {"null", false},
                          {"1e300", false}, {"true", false},       {"1.9", false},
                          {"1.0", false},   {"4294967297", false}, {"18446744073709551617", false},
                          {"-1", false},    {"[1]", false},        {"{}", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // dump() without indentation writes "version":1 with no spaces, so the exact key text is
        // found and replaced by the case's literal JSON text.
        std::string text = saved.dump();
        const std::string key = "\"version\":1";
        const auto at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, key.size(), std::string("\"version\":") + c.version);
        // The file is truncated and rewritten for each case.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

        PreviewProcess service({"--data", data});
        ASSERT_TRUE(service.running()) << service.errors();
        auto inbox = service.client().Get("/api/live-sidekar-inbox", bearer(token));
        ASSERT_TRUE(inbox);
        // The event counts as loaded exactly when its token opens the inbox.
        EXPECT_EQ(inbox->status == 200, c.loaded) << inbox->status;
        EXPECT_EQ(service.stop(), 0);
        // The event id appears on stderr exactly when the file was left aside.
        EXPECT_EQ(service.errors().find(event) != std::string::npos, !c.loaded) << service.errors();
        // The file is never deleted, whether it loaded or not.
        EXPECT_TRUE(fs::exists(file));
    }
}

}  // namespace
}  // namespace zix::preview::testing
