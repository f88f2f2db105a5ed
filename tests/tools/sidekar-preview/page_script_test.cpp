// The event page's own script in the real web engine, against the real preview program:
// catalog posted through the message channel, status events shown and reported, library
// files imported. A stand-in for the panel provides window.webkit and, when paired, the
// token on the four service paths.
#include "preview_process.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>
#include <thread>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

// Stands in for the native bridge. Each postMessage body is stored as a JSON string in
// window.__posted, so tests can count and read what the page sent. openAddress injects it at
// document creation, so it is in place before the page's own script runs.
const char* const messageShim =
        "window.__posted = [];"
        "window.webkit = {messageHandlers: {zixBridge: {postMessage: (body) =>"
        "  window.__posted.push(JSON.stringify(body))}}};";

// What the panel injects when paired: the token on the four service paths of this origin.
QString tokenShim(const std::string& token) {
    // Wraps window.fetch. A URL that resolves to this page's origin and one of the four paths gets
    // the Authorization header, while anything else goes to the original fetch unchanged. For
    // example, fetch('/api/live-sidekar-library') gets the header and '/live-sidekar-guest' does
    // not. The token goes through json dump, so it becomes a quoted, escaped JS string. redirect:
    // 'error' makes an authorized request fail on a redirect instead of following it with the
    // header.
    return QString::fromStdString(
            "(() => { const token = " + json(token).dump() +
            "; const paths = ['/api/live-sidekar-ai', '/api/live-sidekar-actions',"
            " '/api/live-sidekar-library', '/api/live-sidekar-performance'];"
            " const kept = window.fetch.bind(window);"
            " window.fetch = (input, options = {}) => {"
            "  const url = new URL(typeof input === 'string' ? input : input.url, "
            "document.baseURI);"
            "  if (url.origin !== location.origin || !paths.includes(url.pathname))"
            "   return kept(input, options);"
            "  const headers = new Headers(options.headers || {});"
            "  headers.set('Authorization', 'Bearer ' + token);"
            "  return kept(input, {...options, headers, redirect: 'error'}); }; })();");
}

// Loads pages into a real QWebEnginePage against this test's own preview. eval and waitUntil spin
// local event loops, so the test reads as straight-line code while Qt delivers loads, script
// results and fetches.
class PageScriptTest : public ::testing::Test {
protected:
    // The path is relative to the preview's origin, so tests write only the path and query.
    void open(const std::string& path, const QString& shim) {
        openAddress(QUrl(QString::fromStdString(preview.origin() + path)), shim);
    }

    // Assigning a new page destroys the previous one, so each call starts with only the given shim
    // installed.
    void openAddress(const QUrl& address, const QString& shim) {
        page = std::make_unique<QWebEnginePage>(&profile);
        QWebEngineScript script;
        script.setSourceCode(shim);
        // DocumentCreation runs the shim before any page script. MainWorld lets the page's own
        // scripts see window.webkit and the wrapped fetch.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
        QEventLoop loop;
        bool ok = false;
        // Records whether the load succeeded and ends the wait.
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, &loop, [&](bool done) {
            ok = done;
            loop.quit();
        });
        // If loading never finishes, the loop quits after 30 s with ok still false, so the
        // assertion fails instead of the test hanging.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        page->load(address);
        loop.exec();
        ASSERT_TRUE(ok) << address.toString().toStdString();
    }

    // Runs an expression in the page and returns its value as JSON.
    json eval(const QString& expression) {
        QEventLoop loop;
        QString text;
        // JSON.stringify turns any result into one string for the callback, and the local loop
        // blocks until that callback has run.
        page->runJavaScript("JSON.stringify(" + expression + ")", [&](const QVariant& v) {
            text = v.toString();
            loop.quit();
        });
        loop.exec();
        // Parsing with exceptions off: undefined, which arrives as an empty string, gives a
        // discarded value. That value compares equal to nothing, so such a check fails instead of
        // throwing.
        return json::parse(text.toStdString(), nullptr, false);
    }

    // Waits (at most 20 s) until the page expression is true; the page has no timers, so
    // this only waits for its fetches to come back.
    bool waitUntil(const QString& condition) {
        // 400 tries with a 50 ms pause each make about 20 s. "!!" forces a real boolean, so the
        // comparison with true is exact.
        for (int i = 0; i < 400; ++i) {
            if (eval("!!(" + condition + ")") == true) {
                return true;
            }
            // The pause spins the event loop, so network replies and page callbacks are handled
            // between checks.
            QEventLoop pause;
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
        }
        return false;
    }

    // The entries in __posted are strings from the shim, so the value eval returns is parsed a
    // second time to get the message object.
    json posted(int index) {
        return json::parse(
                eval("window.__posted[" + QString::number(index) + "]").get<std::string>());
    }

    // Declared first, so it is destroyed last, after the page and the profile.
    PreviewProcess preview;
    QWebEngineProfile profile;
    // Declared after the profile, so it is destroyed before the profile it was built on.
    std::unique_ptr<QWebEnginePage> page;
};

TEST_F(PageScriptTest, DemoPagePostsItsCatalogOnceThroughTheMessageChannel) {
    open("/live-sidekar?compact=1&demo=1", messageShim);
    // This is read right after the load with no wait, so the demo page posts its catalog while it
    // loads.
    EXPECT_EQ(eval("document.body.dataset.catalogState"), "posted");
    EXPECT_EQ(eval("window.__posted.length"), 1);
    const json message = posted(0);
    EXPECT_EQ(message["type"], "catalog");
    EXPECT_EQ(message["eventId"], "demo");
    auto html = preview.client().Get("/live-sidekar?compact=1&demo=1");
    // The posted catalog must equal the one embedded in the HTML that a plain HTTP client gets.
    const json embedded = embeddedCatalog(html->body);
    EXPECT_EQ(message["catalogKey"], embedded["catalogKey"]);
    EXPECT_EQ(message["tracks"], embedded["tracks"]);

    // The resend control posts the catalog once more.
    eval("document.getElementById('sidekar-resend').click()");
    EXPECT_EQ(eval("window.__posted.length"), 2);
}

TEST_F(PageScriptTest, WithoutTheBridgeThePageOnlyListsTheCatalog) {
    // No window.webkit is present, so the page falls back to showing the catalog itself.
    open("/live-sidekar?compact=1&demo=1", "window.__posted = [];");
    EXPECT_EQ(eval("document.body.dataset.catalogState"), "local");
    // All 62 demo tracks are listed, each shown as "title — artist".
    EXPECT_EQ(eval("document.getElementById('sidekar-catalog-list').children.length"), 62);
    EXPECT_EQ(eval("document.getElementById('sidekar-catalog-list').firstChild.textContent"),
              "One More Time — Daft Punk");
}

TEST_F(PageScriptTest, StatusEventIsShownAsTextAndReportedToTheService) {
    open("/live-sidekar?compact=1&demo=1", messageShim);
    eval(R"(window.dispatchEvent(new CustomEvent('zix-bridge-status', {detail: {
        source: 'mixxx', deckCount: 2, eventId: 'demo', catalogKey: 'k', status: 'playing',
        trackId: 'demo-008', deck: 2, note: 'Platine 2 <img src=x onerror=alert(1)>',
        observedAt: 1700000000000, followKind: 'audible', audibleConfirmed: true}})))");
    // The report is a fetch, so the test waits for the page's sent counter before checking
    // anything.
    ASSERT_TRUE(waitUntil("document.body.dataset.reportsSent === '1'"));
    EXPECT_EQ(eval("document.getElementById('sidekar-status').textContent"), "En lecture");
    EXPECT_EQ(eval("document.getElementById('sidekar-track').textContent"), "Levels — Avicii");
    EXPECT_EQ(eval("document.getElementById('sidekar-deck').textContent"), "Platine 2");
    // The note is kept as literal text, and the next check proves it created no elements.
    EXPECT_EQ(eval("document.getElementById('sidekar-note').textContent"),
              "Platine 2 <img src=x onerror=alert(1)>");
    EXPECT_EQ(eval("document.getElementById('sidekar-note').children.length"), 0);

    // Demo reports are read back here without a token. The stored report carries the title
    // "Levels", though the event detail held only the track id.
    auto res = preview.client().Get("/api/live-sidekar-performance?event=demo");
    const json reports = json::parse(res->body)["reports"];
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["trackId"], "demo-008");
    EXPECT_EQ(reports[0]["title"], "Levels");
    EXPECT_EQ(reports[0]["followKind"], "audible");

    // A detail the service refuses (another event) is counted as not sent.
    eval(R"(window.dispatchEvent(new CustomEvent('zix-bridge-status', {detail: {
        source: 'mixxx', deckCount: 2, eventId: 'other', catalogKey: 'k', status: 'reading',
        trackId: null, deck: null, note: '', observedAt: 1, followKind: 'manual',
        audibleConfirmed: false}})))");
    // This detail names eventId 'other' on the demo page. The service refuses it and the failure
    // counter goes to 1.
    ASSERT_TRUE(waitUntil("document.body.dataset.reportsFailed === '1'"));
    // Both events were counted, including the one whose report was refused.
    EXPECT_EQ(eval("document.body.dataset.statusCount"), "2");
}

// The card's follow line names the way the deck is followed, with no bare separator when
// the deck is not known.
TEST_F(PageScriptTest, StatusCardNamesTheFollowModeAsItIs) {
    open("/live-sidekar?compact=1&demo=1", messageShim);
    // Each detail is spliced into the event through %1, and the text checked is the whole parent
    // of the deck element. A null deck drops "Platine N · " and capitalizes the mode, so "suivi
    // automatique" becomes "Suivi automatique". 'manual' shows "suivi automatique" when
    // followsPlaying is true and "platine choisie" when it is false. 'sync-master' shows "Platine
    // MASTER" with no deck.
    const struct {
        const char* detail;  // deck, followKind, followsPlaying, audibleConfirmed
        const char* shown;
    } cases[] = {
            {"deck: 2, followKind: 'manual', followsPlaying: true, audibleConfirmed: false",
             "Platine 2 · suivi automatique"},
            {"deck: null, followKind: 'manual', followsPlaying: true, audibleConfirmed: false",
             "Suivi automatique"},
            {"deck: 1, followKind: 'manual', followsPlaying: false, audibleConfirmed: false",
             "Platine 1 · platine choisie"},
            {"deck: null, followKind: 'manual', followsPlaying: false, audibleConfirmed: false",
             "Platine choisie"},
            {"deck: 2, followKind: 'audible', followsPlaying: false, audibleConfirmed: true",
             "Platine 2 · platine audible · confirmée"},
            {"deck: null, followKind: 'sync-master', followsPlaying: true, "
             "audibleConfirmed: false",
             "Platine MASTER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        eval(QStringLiteral("window.dispatchEvent(new CustomEvent('zix-bridge-status', {detail: "
                            "{source: 'mixxx', deckCount: 2, eventId: 'demo', catalogKey: 'k', "
                            "status: 'playing', trackId: 'demo-008', note: '', observedAt: 1, "
                            "%1}}))")
                     .arg(QString::fromUtf8(c.detail)));
        EXPECT_EQ(eval("document.getElementById('sidekar-deck').parentElement.textContent"),
                  c.shown);
    }
}

TEST_F(PageScriptTest, LibraryFilesBecomeThePostedCatalog) {
    const std::string long121(121, 'L');
    // The CSV uses ';' and a quoted field keeps its ';'. A row with no title and a blank line are
    // dropped, and ids are numbered over the kept rows, so "Long" is import-2. In the TSV a
    // duplicate id "a" keeps the first row and a 121-character title is cut to 120. In the XML
    // files only collection entries become tracks, not playlist references, and &amp; is decoded.
    // The text file reads "artist - title" or an en dash, drops a leading "01. ", and skips lines
    // with no separator.
    const struct {
        const char* fileName;
        std::string text;
        json tracks;
    } cases[] = {
            {"set.csv",
             "Title;Artist;BPM\n\"A; b\";X;120\n;No title;1\n\nLong;Y;2\n",
             {{{"id", "import-1"}, {"title", "A; b"}, {"artist", "X"}},
              {{"id", "import-2"}, {"title", "Long"}, {"artist", "Y"}}}},
            {"ids.tsv",
             "id\ttitle\tartist\na\tKiss\tPrince\na\tDup\tDup\nb\t" + long121 + "\tZ\n",
             {{{"id", "a"}, {"title", "Kiss"}, {"artist", "Prince"}},
              {{"id", "b"}, {"title", std::string(120, 'L')}, {"artist", "Z"}}}},
            {"rekordbox.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><DJ_PLAYLISTS><COLLECTION>)"
             R"(<TRACK TrackID="11" Name="Levels" Artist="Avicii"/>)"
             R"(<TRACK TrackID="12" Name="Kiss &amp; Tell" Artist="Prince"/></COLLECTION>)"
             R"(<PLAYLISTS><NODE Name="ROOT"><TRACK Key="11"/></NODE></PLAYLISTS></DJ_PLAYLISTS>)",
             {{{"id", "11"}, {"title", "Levels"}, {"artist", "Avicii"}},
              {{"id", "12"}, {"title", "Kiss & Tell"}, {"artist", "Prince"}}}},
            {"collection.nml",
             R"(<?xml version="1.0"?><NML VERSION="19"><COLLECTION>)"
             R"(<ENTRY TITLE="Désenchantée" ARTIST="Mylène Farmer"><LOCATION FILE="a.mp3"/></ENTRY>)"
             R"(</COLLECTION><PLAYLISTS><NODE><PLAYLIST><ENTRY><PRIMARYKEY KEY="a"/></ENTRY>)"
             R"(</PLAYLIST></NODE></PLAYLISTS></NML>)",
             {{{"id", "import-1"}, {"title", "Désenchantée"}, {"artist", "Mylène Farmer"}}}},
            {"set.txt",
             "01. Daft Punk - One More Time\nStromae – Alors on danse\n\nno separator\n",
             {{{"id", "import-1"}, {"title", "One More Time"}, {"artist", "Daft Punk"}},
              {{"id", "import-2"}, {"title", "Alors on danse"}, {"artist", "Stromae"}}}},
    };
    open("/live-sidekar?compact=1&demo=1", messageShim);
    // Starts at 1 because the demo page already posted its catalog on load.
    int posts = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        // Resets __n, starts the import and stores the count its promise resolves to. The trailing
        // 0 gives eval a plain value instead of the promise. The file name and text go in through
        // json dump, as escaped JS strings.
        eval("(window.__n = null, zixSidekarPreview.importLibrary(" +
             QString::fromStdString(json(c.fileName).dump()) + ", " +
             QString::fromStdString(json(c.text).dump()) + ").then((n) => window.__n = n), 0)");
        ASSERT_TRUE(waitUntil("window.__n !== null"));
        // The promise resolves to the number of tracks imported.
        EXPECT_EQ(eval("window.__n"), c.tracks.size());
        // Each import posts exactly one new catalog message.
        ASSERT_EQ(eval("window.__posted.length"), ++posts);
        const json message = posted(posts - 1);
        EXPECT_EQ(message["eventId"], "demo");
        EXPECT_EQ(message["tracks"], c.tracks);
    }
    // A file that cannot be read changes nothing.
    eval("(window.__n = null, zixSidekarPreview.importLibrary('bad.xml', '<a><b></a>')"
         ".then((n) => window.__n = n), 0)");
    // A malformed file still resolves the promise, so the same wait works. The page then shows an
    // error state and posts nothing.
    ASSERT_TRUE(waitUntil("window.__n !== null"));
    EXPECT_EQ(eval("document.body.dataset.libraryState"), "error");
    EXPECT_EQ(eval("window.__posted.length"), posts);
}

TEST_F(PageScriptTest, PairedPageLoadsItsCatalogOnlyWithThePanelsToken) {
    const std::string event = preview.createEvent("Soirée");
    const json pairing = preview.downloadPairing(event);
    // Keeps the path and query of the pairing URL, so open can add the origin back.
    const std::string path = pairing["appUrl"].get<std::string>().substr(preview.origin().size());

    open(path, messageShim);
    // Without the token shim, the catalog request for the paired event ends as denied, and nothing
    // is posted.
    ASSERT_TRUE(waitUntil("document.body.dataset.catalogState !== 'loading'"));
    EXPECT_EQ(eval("document.body.dataset.catalogState"), "denied");
    EXPECT_EQ(eval("window.__posted.length"), 0);

    // A new page with both shims, so this load's fetches to the four paths carry the token.
    open(path, QString(messageShim) + tokenShim(pairing["token"]));
    ASSERT_TRUE(waitUntil("document.body.dataset.catalogState === 'posted'"));
    const json message = posted(0);
    EXPECT_EQ(message["eventId"], event);
    auto library = preview.client().Get("/api/live-sidekar-library", bearer(pairing["token"]));
    // The posted key is the one the library service gives for this event.
    EXPECT_EQ(message["catalogKey"], json::parse(library->body)["catalogKey"]);
    EXPECT_EQ(message["tracks"].size(), 62u);

    // An import on a paired page is stored for the event, under the key the service gave.
    eval("(window.__n = null, zixSidekarPreview.importLibrary('mine.csv',"
         " 'id,title,artist\\nq1,Strobe,deadmau5\\n').then((n) => window.__n = n), 0)");
    // The import goes to the service with the token. The CSV uses commas and has an id column, so
    // the id q1 is kept.
    ASSERT_TRUE(waitUntil("window.__n !== null"));
    library = preview.client().Get("/api/live-sidekar-library", bearer(pairing["token"]));
    const json stored = json::parse(library->body);
    EXPECT_EQ(stored["tracks"],
              json::parse(R"([{"id":"q1","title":"Strobe","artist":"deadmau5"}])"));
    // posted(0) was the catalog from the load, so the import's message is at index 1, and it
    // carries the stored key.
    EXPECT_EQ(posted(1)["catalogKey"], stored["catalogKey"]);
}

// Another site on this machine (another port is another origin), serving one empty page.
class ForeignSite {
public:
    // Binds to any free loopback port first, then serves on its own thread, so address() is valid
    // as soon as the constructor returns.
    ForeignSite() {
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><title>ailleurs</title>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop makes listen_after_bind return, so the join that follows does not block.
    ~ForeignSite() {
        server_.stop();
        thread_.join();
    }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }

private:
    httplib::Server server_;
    std::thread thread_;
    // Holds the port that bind_to_any_port returned.
    int port_ = -1;
};

// Another site's page sends the preview a request it refuses (foreign Origin) whose body is
// a whole request of its own, without Origin but with an Authorization header, through the
// two channels that need no permission: a no-cors fetch and a beacon.
TEST_F(PageScriptTest, ARequestHiddenInAForeignPagesBodyCreatesNoEvent) {
    ForeignSite site;
    // Loads the other origin's page with no shim, so no token or bridge is present.
    openAddress(site.address(), QString());
    // The Host header of the hidden request names the preview's own port.
    const std::string host = "127.0.0.1:" + std::to_string(preview.port());
    const std::string target = preview.origin() + "/live-sidekar-dj/events";
    // The no-cors fetch records whether the opaque request was answered or failed. sendBeacon
    // reports whether it queued the body.
    const struct {
        const char* eventName;
        QString send;
    } channels[] = {
            {"clandestinefetch",
             QStringLiteral("fetch(window.__target, {method: 'POST', mode: 'no-cors', body: "
                            "window.__hidden}).then(() => window.__sent = 'answered', "
                            "() => window.__sent = 'failed')")},
            {"clandestinebeacon",
             QStringLiteral("(window.__sent = navigator.sendBeacon(window.__target, "
                            "window.__hidden) ? 'queued' : 'refused')")},
    };
    for (const auto& channel : channels) {
        SCOPED_TRACE(channel.eventName);
        // The event name is also the marker searched for in the DJ area afterwards.
        const std::string form = std::string("name=") + channel.eventName;
        // A complete HTTP/1.1 request as text, with a Content-Length that matches the form:
        // "name=clandestinefetch" is 21 bytes and "name=clandestinebeacon" is 22.
        const std::string hidden = "POST /live-sidekar-dj/events HTTP/1.1\r\nHost: " + host +
                                   "\r\nAuthorization: x\r\nContent-Type: "
                                   "application/x-www-form-urlencoded\r\nContent-Length: " +
                                   std::to_string(form.size()) + "\r\n\r\n" + form;
        // The values reach the page as JSON string literals, so the CRLFs in the hidden request
        // survive.
        eval(QString::fromStdString("(window.__target = " + json(target).dump() +
                                    ", window.__hidden = " + json(hidden).dump() +
                                    ", window.__sent = null, 0)"));
        eval("(" + channel.send + ", 0)");
        ASSERT_TRUE(waitUntil("window.__sent"));
        // A refused beacon would send nothing, and the check below would then prove nothing.
        EXPECT_NE(eval("window.__sent"), "refused");
        // The hidden request would run right after the refused one, on the same connection;
        // a beacon gives no answer to wait for, so the preview gets a moment.
        QEventLoop pause;
        QTimer::singleShot(1500, &pause, &QEventLoop::quit);
        pause.exec();
        auto area = preview.client().Get("/live-sidekar-dj");
        ASSERT_TRUE(area);
        // The marker missing from the DJ area means no event with that name was created.
        EXPECT_EQ(area->body.find(channel.eventName), std::string::npos) << "an event was created";
    }
}

}  // namespace
}  // namespace zix::preview::testing

int main(int argc, char** argv) {
    // Effective user id 0 is root.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // Chromium refuses root with its sandbox
    }
    // Falls back to offscreen only when no platform is set, so tests run without a display while a
    // caller can still choose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The web engine classes the tests use need an application object. It is created before gtest
    // reads the arguments, and QApplication takes its own arguments out of argc and argv.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
