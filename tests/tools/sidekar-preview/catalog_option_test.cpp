// --catalog: the demonstration catalog (and the first catalog of new events) comes from a
// CSV, TSV or JSON file; a file the panel would refuse stops the program at start.
#include "preview_process.h"

#include <gtest/gtest.h>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

struct Row {
    std::string id, title, artist;
};

// Returns the catalog embedded in the demonstration page. Without a response it returns a null
// json, so the checks after it fail instead of crashing.
json demoCatalogOf(const PreviewProcess& preview) {
    auto res = preview.client().Get("/live-sidekar?compact=1&demo=1");
    EXPECT_TRUE(res && res->status == 200);
    return res ? embeddedCatalog(res->body) : json();
}

// Checks count and order as well as each field, so a reordered, missing or extra track fails.
void expectTracks(const json& tracks, const std::vector<Row>& expected) {
    ASSERT_TRUE(tracks.is_array());
    ASSERT_EQ(tracks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tracks[i]["id"], expected[i].id) << i;
        EXPECT_EQ(tracks[i]["title"], expected[i].title) << i;
        EXPECT_EQ(tracks[i]["artist"], expected[i].artist) << i;
    }
}

struct AcceptedCase {
    const char* label;
    const char* fileName;
    std::string content;
    std::vector<Row> expected;
};

TEST(CatalogOption, AcceptedFilesBecomeTheDemoAndNewEventCatalog) {
    // Each repetition is one letter plus a combining mark, giving 120 letters, 240 code points and
    // 360 bytes. With the 121-character refusal below, this shows the limit counts characters, not
    // bytes or code points.
    const std::string decomposed120 = [] {
        std::string s;
        for (int i = 0; i < 120; ++i)
            s += "e\xCC\x81";  // e + combining acute accent
        return s;
    }();
    std::string accented120;
    for (int i = 0; i < 120; ++i)
        accented120 += "\xC3\xA9";  // é
    // The cases show these rules. Ids become track-1, track-2 when there is no id column. CRLF
    // endings and blank lines pass. Headers match regardless of case, in any order, and extra
    // columns are ignored. Doubled quotes escape a quote inside a quoted field. A semicolon works
    // as separator after a byte order mark, and JSON entries may carry extra fields.
    const AcceptedCase cases[] = {
            {"csv with ids",
             "tracks.csv",
             "id,title,artist\na1,Levels,Avicii\nb2,Kiss,Prince\n",
             {{"a1", "Levels", "Avicii"}, {"b2", "Kiss", "Prince"}}},
            {"csv without id column gets generated ids",
             "tracks.csv",
             "title,artist\r\nLevels,Avicii\r\n\r\nKiss,Prince\r\n",
             {{"track-1", "Levels", "Avicii"}, {"track-2", "Kiss", "Prince"}}},
            {"tsv with other columns in another order",
             "tracks.tsv",
             "artist\tbpm\tTitle\tID\nDaft Punk\t123\tOne More Time\tx\n",
             {{"x", "One More Time", "Daft Punk"}}},
            {"quoted csv fields keep commas and quotes",
             "tracks.csv",
             "id,title,artist\n1,\"Right Here, Right Now\",\"Fatboy \"\"Norman\"\" Slim\"\n",
             {{"1", "Right Here, Right Now", "Fatboy \"Norman\" Slim"}}},
            {"semicolon csv with byte order mark",
             "export.csv",
             "\xEF\xBB\xBFid;title;artist\n7;Alors on danse;Stromae\n",
             {{"7", "Alors on danse", "Stromae"}}},
            {"json list",
             "tracks.json",
             R"([{"id":"j1","title":"Désenchantée","artist":"Mylène Farmer","bpm":120}])",
             {{"j1", "Désenchantée", "Mylène Farmer"}}},
            {"120 accented or decomposed characters fit a title",
             "long.csv",
             "id,title,artist\na," + accented120 + ",X\nb," + decomposed120 + ",Y\n",
             {{"a", accented120, "X"}, {"b", decomposed120, "Y"}}},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.label);
        PreviewProcess preview({"--catalog", writeTemporaryFile(c.fileName, c.content)});
        ASSERT_TRUE(preview.running()) << preview.errors();
        const json demo = demoCatalogOf(preview);
        expectTracks(demo["tracks"], c.expected);
        // The demo catalog keeps the event id "demo" while its tracks come from the file.
        EXPECT_EQ(demo["eventId"], "demo");

        // An event created after start gets the same tracks from the library API, reached with
        // that event's bearer token.
        const std::string event = preview.createEvent("Catalogue fichier");
        auto res =
                preview.client().Get("/api/live-sidekar-library", bearer(preview.tokenFor(event)));
        ASSERT_TRUE(res && res->status == 200);
        expectTracks(json::parse(res->body)["tracks"], c.expected);
    }
}

TEST(CatalogOption, RefusedFilesStopTheProgramWithTheReason) {
    // 20001 data rows, one above the limit named in the reason.
    std::string tooMany = "title,artist\n";
    for (int i = 0; i < 20001; ++i)
        tooMany += "T" + std::to_string(i) + ",A\n";
    const struct {
        const char* label;
        const char* fileName;
        std::string content;
        const char* reason;
    } cases[] = {
            {"duplicate id", "d.csv", "id,title,artist\n1,A,B\n1,C,D\n", "double"},
            {"no artist column", "n.csv", "id,title\n1,A\n", "artist"},
            {"empty title", "e.csv", "id,title,artist\n1, ,B\n", "titre 1"},
            {"missing column in a row", "m.tsv", "id\ttitle\tartist\n1\tA\n", "ligne 2"},
            {"unclosed quote", "q.csv", "id,title,artist\n1,\"A,B\n", "guillemet"},
            {"title of 121 characters", "l.csv",
             "id,title,artist\n1," + std::string(121, 'x') + ",B\n", "titre 1"},
            {"more than 20000 tracks", "big.csv", tooMany, "20000"},
            {"json that does not parse", "bad.json", "[{\"id\":", "JSON"},
            {"json entry without artist", "a.json", R"([{"id":"1","title":"A"}])", "artist"},
            {"json artist not a text", "t.json", R"([{"id":"1","title":"A","artist":5}])",
             "artist"},
            {"not UTF-8", "latin.csv",
             "id,title,artist\n1,D\xE9senchant\xE9"
             "e,M\n",
             "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PreviewProcess preview({"--catalog", writeTemporaryFile(c.fileName, c.content)});
        // A refused catalog ends the program at start with status 2, and the error output carries
        // both the general refusal and the case's reason.
        EXPECT_FALSE(preview.running());
        EXPECT_EQ(preview.exitStatus(), 2);
        EXPECT_NE(preview.errors().find("catalogue refusé"), std::string::npos) << preview.errors();
        EXPECT_NE(preview.errors().find(c.reason), std::string::npos) << preview.errors();
    }
    PreviewProcess missing({"--catalog", "/nonexistent/catalog.csv"});
    EXPECT_EQ(missing.exitStatus(), 2);
}

TEST(CommandLine, BadOptionsAndABusyPortEndTheProgram) {
    // A non-numeric port, a port above 65535, an unknown option and --data without a value all end
    // with status 2.
    for (const auto& options : std::vector<std::vector<std::string>>{
                 {"--port", "http"}, {"--port", "70000"}, {"--bogus"}, {"--data"}}) {
        PreviewProcess preview(options);
        EXPECT_EQ(preview.exitStatus(), 2) << options[0];
    }
    PreviewProcess first;
    ASSERT_TRUE(first.running());
    // The helper passes --port 0 first; a later --port wins.
    PreviewProcess second({"--port", std::to_string(first.port())});
    // A port held by the first process gives status 1 and the unavailability message, unlike the
    // status 2 of bad options.
    EXPECT_FALSE(second.running());
    EXPECT_EQ(second.exitStatus(), 1);
    EXPECT_NE(second.errors().find("indisponible"), std::string::npos);
    // The first process is untouched by the failed start and stops with status 0.
    EXPECT_EQ(first.stop(), 0);
}

}  // namespace
}  // namespace zix::preview::testing
