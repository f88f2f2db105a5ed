// The event page (demonstration and paired), its assets, the guide and the index.
#include "preview_process.h"

#include <gtest/gtest.h>

#include <set>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

// True when part occurs anywhere in text.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PagesTest : public ::testing::Test {
protected:
    // Started again for each test.
    PreviewProcess preview;
};

TEST_F(PagesTest, DemoPageCarriesAtLeastFiftyValidTracksAndThePanelHooks) {
    // The demo page must be the same with and without compact=1, as far as these checks go.
    for (const char* path : {"/live-sidekar?compact=1&demo=1", "/live-sidekar"}) {
        SCOPED_TRACE(path);
        auto res = preview.client().Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // The exact header, charset included.
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        const std::string& html = res->body;
        EXPECT_TRUE(contains(html, "<html lang=\"fr\">"));
        EXPECT_TRUE(contains(html, "<details id=\"sidekar-connection\">"));
        EXPECT_TRUE(contains(html, "<details id=\"sidekar-library\">"));
        EXPECT_TRUE(contains(html, "data-mode=\"demo\""));
        EXPECT_TRUE(contains(html, "<script src=\"/assets/live-sidekar.js\">"));
        // Finds the file picker so that only its own tag is checked for accepted extensions.
        const auto input = html.find("<input type=\"file\"");
        ASSERT_NE(input, std::string::npos);
        // The tag text up to, but not including, its closing '>'.
        const std::string tag = html.substr(input, html.find('>', input) - input);
        for (const char* type : {".csv", ".tsv", ".txt", ".xml", ".nml"}) {
            EXPECT_TRUE(contains(tag, type)) << type;
        }

        // The catalog the page embeds for the demo event.
        const json catalog = embeddedCatalog(html);
        ASSERT_TRUE(catalog.is_object());
        EXPECT_EQ(catalog["eventId"], "demo");
        const std::string key = catalog["catalogKey"];
        EXPECT_FALSE(key.empty());
        // The key must be non-empty and at most 160 characters.
        EXPECT_LE(key.size(), 160u);
        const json& tracks = catalog["tracks"];
        ASSERT_GE(tracks.size(), 50u);
        std::set<std::string> ids;
        for (const json& t : tracks) {
            EXPECT_FALSE(t["title"].get<std::string>().empty());
            EXPECT_FALSE(t["artist"].get<std::string>().empty());
            ids.insert(t["id"].get<std::string>());
        }
        // Ids are unique: the set holds as many ids as there are tracks.
        EXPECT_EQ(ids.size(), tracks.size());
    }
}

TEST_F(PagesTest, AssetsGuideAndIndexAreServed) {
    // Each row gives a path, its exact Content-Type, and strings its body must contain.
    const struct {
        const char* path;
        const char* type;
        std::vector<std::string> parts;
    } cases[] = {
            {"/assets/live-sidekar.js",
             "text/javascript; charset=utf-8",
             {"zix-bridge-status", "messageHandlers", "zixBridge", "type: 'catalog'",
              "/api/live-sidekar-performance", "/api/live-sidekar-library", "textContent"}},
            {"/assets/sidekar.css", "text/css; charset=utf-8", {"--bg"}},
            {"/zix-connect-bridge-mac-guide.html",
             "text/html; charset=utf-8",
             {"<html lang=\"fr\">", "Associer l’événement", "/live-sidekar-dj"}},
            {"/", "text/html; charset=utf-8", {"/live-sidekar-dj", "demo=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = preview.client().Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        // Every asset, the guide and the index all send nosniff.
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
        for (const std::string& part : c.parts) {
            EXPECT_TRUE(contains(res->body, part)) << part;
        }
    }
    // The page never builds markup from data and never polls on its own (its one timer
    // only bounds a report request).
    auto script = preview.client().Get("/assets/live-sidekar.js");
    EXPECT_FALSE(contains(script->body, "innerHTML"));
    EXPECT_FALSE(contains(script->body, "setInterval"));
}

TEST_F(PagesTest, PairedPageNamesItsEventWithoutCatalogOrTokenAndUnknownEventsAre404) {
    // The event name mixes markup, an ampersand and guillemets to check escaping on the page.
    const std::string event = preview.createEvent("Soirée <b>Rooftop</b> & « amis »");
    auto res = preview.client().Get(("/live-sidekar?compact=1&event=" + event).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(contains(res->body, "data-mode=\"event\""));
    EXPECT_TRUE(contains(res->body, "data-event-id=\"" + event + "\""));
    // <, > and & are escaped, while « and » stay as they are.
    EXPECT_TRUE(contains(res->body, "Soirée &lt;b&gt;Rooftop&lt;/b&gt; &amp; « amis »"));
    EXPECT_FALSE(contains(res->body, "<b>Rooftop"));
    EXPECT_TRUE(embeddedCatalog(res->body).is_null());  // fetched with the panel's token

    // An unknown event id, an id made of script text in URL encoding, and the guest page of an
    // unknown event must all get 404.
    for (const char* path : {"/live-sidekar?event=evt-000000000000",
                             "/live-sidekar?event=%3Cscript%3Ealert(1)%3C/script%3E",
                             "/live-sidekar-guest?event=nothing"}) {
        SCOPED_TRACE(path);
        auto missing = preview.client().Get(path);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        // The 404 page never gives the script text back as raw markup.
        EXPECT_FALSE(contains(missing->body, "<script>alert"));
    }
}

}  // namespace
}  // namespace zix::preview::testing
