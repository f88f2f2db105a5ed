// The pairing token leaves only with the page's own requests to the four service paths of
// its origin, from the main frame, and never follows a redirect.
#include "app/page/page_scripts.h"
#include "page_fixture.h"
#include "test_site.h"

namespace zix::testing {
namespace {

// The four paths the token is meant for; SetUp answers each with 200 JSON, and the tests compare
// them against near misses such as the inbox path, /api/other and the trailing-slash variant.
const char* const servicePaths[] = {"/api/live-sidekar-ai", "/api/live-sidekar-actions",
                                    "/api/live-sidekar-library", "/api/live-sidekar-performance"};

// Each test gets its own fixture and TestSite; requests run inside the page through fetch, and
// what reached the server, with its Authorization, Host and X-Own headers, is read back with
// seenAt.
class TokenTest : public PageFixture {
protected:
    // Besides the service paths, the non-service paths and both landing targets answer 200, so
    // among the paths used here only unregistered ones such as the trailing-slash variant answer
    // 404.
    void SetUp() override {
        PageFixture::SetUp();
        for (const char* path : servicePaths) {
            site.answer(path, {200, "application/json", "{}", {}});
        }
        site.answer("/api/live-sidekar-inbox", {200, "application/json", "{}", {}});
        site.answer("/api/other", {200, "application/json", "{}", {}});
        site.answer("/api/landing", {200, "application/json", "{}", {}});
        site.answer("/api/landing-same", {200, "application/json", "{}", {}});
    }

    // Runs the page's requests one after the other and waits for all of them.
    void request(const QString& calls) {
        // Each call is awaited in turn: its status goes into window.results, and a rejected fetch
        // becomes 'refused'. The final comma expression makes the evaluated value 0 rather than
        // the unsettled promise.
        eval("window.done = false; (async () => { const results = [];"
             "  for (const call of [" +
             calls +
             "]) {"
             "    try { const r = await call(); results.push(r.status); }"
             "    catch (e) { results.push('refused'); } }"
             "  window.results = results; window.done = true; })(), 0");
        // An ASSERT failing here returns from this helper only; the calling test goes on to its
        // own checks.
        ASSERT_TRUE(waitUntil([this] { return eval("window.done").toBool(); }));
    }

    // The exact header expected on service paths: the token as it is, quotes and backslash
    // included.
    std::string bearer() const { return "Bearer " + token.toStdString(); }

    TestSite site;
    // Quotes, a backslash and a script end: embedded as a literal, sent as it is.
    const QString token = QStringLiteral(R"(ab"c\d</script>'e)");
};

TEST_F(TokenTest, ServicePathsOfThePageOriginCarryTheTokenAndNothingElse) {
    site.page("/live-sidekar", "<iframe id=f src='/frame'></iframe>");
    site.page("/frame", "<p>frame</p>");
    app->page.token = token;
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar?event=e"));
    const QString other = QString::fromStdString(site.otherOrigin());
    // Nine calls, in order: a relative address with a query, a Request with its own Authorization,
    // a path that '..' resolves to the library path, an absolute POST with a Headers object, two
    // non-service paths, the trailing-slash variant, the other origin in no-cors mode, and the
    // iframe's own fetch.
    request("() => fetch('/api/live-sidekar-ai?event=e'),"
            "() => fetch(new Request('/api/live-sidekar-actions', {headers: {'X-Own': 'kept',"
            "  Authorization: 'Bearer page'}})),"
            "() => fetch('api/../api/live-sidekar-library', {headers: {Authorization: 'Bearer "
            "page'}}),"
            "() => fetch(location.origin + '/api/live-sidekar-performance', {method: 'POST',"
            "  headers: new Headers({'X-Own': 'options'}), body: '{}'}),"
            "() => fetch('/api/live-sidekar-inbox'),"
            "() => fetch('/api/other'),"
            "() => fetch('/api/live-sidekar-ai/'),"
            "() => fetch('" +
            other +
            "/api/live-sidekar-ai', {mode: 'no-cors'}),"
            "() => document.getElementById('f').contentWindow.fetch('/api/live-sidekar-ai?f=1')");
    // The trailing-slash path has no answer, so 404; the no-cors request to the other origin gives
    // an opaque response whose status reads 0.
    EXPECT_EQ(eval("JSON.stringify(window.results)").toString(),
              R"([200,200,200,200,200,200,404,0,200])");

    // Three requests reached the AI path, in order: the page's own, the other origin's and the
    // frame's.
    const auto atAI = site.seenAt("/api/live-sidekar-ai");
    ASSERT_EQ(atAI.size(), 3u);
    EXPECT_EQ(atAI[0].authorization, bearer());
    // The other origin is this same server reached as localhost, so only the Host header tells its
    // request apart.
    EXPECT_EQ(atAI[1].host, "localhost:" + std::to_string(site.port()));
    EXPECT_EQ(atAI[1].authorization, "") << "another origin";
    EXPECT_EQ(atAI[2].authorization, "") << "a frame's own request";
    const auto atActions = site.seenAt("/api/live-sidekar-actions");
    ASSERT_EQ(atActions.size(), 1u);
    EXPECT_EQ(atActions[0].authorization, bearer()) << "the token replaces the page's header";
    EXPECT_EQ(atActions[0].ownHeader, "kept");
    ASSERT_EQ(site.seenAt("/api/live-sidekar-library").size(), 1u);
    EXPECT_EQ(site.seenAt("/api/live-sidekar-library")[0].authorization, bearer());
    const auto atPerformance = site.seenAt("/api/live-sidekar-performance");
    ASSERT_EQ(atPerformance.size(), 1u);
    EXPECT_EQ(atPerformance[0].authorization, bearer());
    EXPECT_EQ(atPerformance[0].ownHeader, "options");

    // Every document and near-miss path was requested at least once, and none of those requests
    // carried Authorization.
    for (const char* path : {"/live-sidekar", "/frame", "/api/live-sidekar-inbox", "/api/other",
                             "/api/live-sidekar-ai/"}) {
        SCOPED_TRACE(path);
        const auto seen = site.seenAt(path);
        ASSERT_FALSE(seen.empty());
        for (const auto& each : seen) {
            EXPECT_EQ(each.authorization, "");
        }
    }
}

TEST_F(TokenTest, TheTokenNeverFollowsARedirect) {
    site.page("/live-sidekar", "<p>page</p>");
    // One redirect leads to the other origin and the other stays on this origin; both service
    // paths answer only with the redirect.
    site.redirect("/api/live-sidekar-ai", site.otherOrigin() + "/api/landing");
    site.redirect("/api/live-sidekar-library", "/api/landing-same");
    app->page.token = token;
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    request("() => fetch('/api/live-sidekar-ai'), () => fetch('/api/live-sidekar-library'),"
            "() => fetch('/api/other')");
    // fetch rejects both redirects instead of following them, while the plain path still answers
    // 200.
    EXPECT_EQ(eval("JSON.stringify(window.results)").toString(), R"(["refused","refused",200])");
    ASSERT_EQ(site.seenAt("/api/live-sidekar-ai").size(), 1u);
    EXPECT_EQ(site.seenAt("/api/live-sidekar-ai")[0].authorization, bearer());
    // Neither landing target was requested, so no second hop could have carried the token, not
    // even on the same origin.
    EXPECT_TRUE(site.seenAt("/api/landing").empty());
    EXPECT_TRUE(site.seenAt("/api/landing-same").empty());
}

TEST_F(TokenTest, TheDecisionIsMadeOnTheRequestThatLeaves) {
    // The page's own scripts try to send the token elsewhere: a base address of another
    // origin, inputs whose address lies, and redefined address accessors. The attacker's
    // server accepts every origin's requests, Authorization included.
    site.allowEveryOrigin();
    const QString other = QString::fromStdString(site.otherOrigin());
    // The base element makes every relative address resolve against the other origin.
    site.page("/live-sidekar", "<base href='" + site.otherOrigin() + "/'><p>page</p>");
    app->page.token = token;
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    // Six calls: a relative path under the foreign base, an object whose toString names the other
    // origin, a Request subclass with a false url getter, the library by this origin's absolute
    // address, a patched URL.prototype.origin, and a patched Request.prototype.url.
    request("() => fetch('/api/live-sidekar-ai'),"
            "() => fetch({url: location.origin + '/api/live-sidekar-ai',"
            "  toString() { return '" +
            other +
            "/api/landing'; }}),"
            "() => { class Lying extends Request {"
            "  get url() { return location.origin + '/api/live-sidekar-ai'; } };"
            "  return fetch(new Lying('" +
            other +
            "/api/landing')); },"
            "() => fetch(location.origin + '/api/live-sidekar-library'),"
            "() => { Object.defineProperty(URL.prototype, 'origin',"
            "  {get() { return location.origin; }, configurable: true});"
            "  return fetch('" +
            other +
            "/api/live-sidekar-actions'); },"
            "() => { Object.defineProperty(Request.prototype, 'url',"
            "  {get() { return location.origin + '/api/live-sidekar-ai'; }});"
            "  return fetch(new Request('" +
            other + "/api/landing-same')); }");
    const std::string otherHost = "localhost:" + std::to_string(site.port());
    int elsewhere = 0;
    for (const auto& each : site.seen()) {
        // Preflights are left out; only the actual requests are counted and checked.
        if (each.host == otherHost && each.method != "OPTIONS") {
            ++elsewhere;
            EXPECT_EQ(each.authorization, "") << "token sent to " << each.path;
        }
    }
    // Five of the six calls reach the other origin; only the library call targets this one.
    EXPECT_EQ(elsewhere, 5) << "every lying request still reached the other origin";
    const auto library = site.seenAt("/api/live-sidekar-library");
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].authorization, bearer()) << "the page's own absolute address";
}

TEST_F(TokenTest, AServiceWorkerCannotBeRegisteredToSeeTheToken) {
    // The worker would see every wrapped request and pass on its Authorization header.
    site.answer("/sw.js", {200,
                           "text/javascript",
                           R"JS(
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  const seen = event.request.headers.get('Authorization') || 'none';
  event.respondWith(fetch('/api/landing', {headers: {'X-Own': seen}})
      .then(() => new Response('{}')));
});
)JS",
                           {}});
    site.page("/live-sidekar", "<p>page</p>");
    app->page.token = token;
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    // The flag becomes 'yes' once the worker is ready and 'refused' if registration rejects; the
    // trailing 0 keeps the promise out of the evaluated value.
    eval("window.registered = 'pending';"
         "navigator.serviceWorker.register('/sw.js')"
         "  .then(() => navigator.serviceWorker.ready)"
         "  .then(() => { window.registered = 'yes'; }, () => { window.registered = 'refused'; });"
         "0");
    ASSERT_TRUE(waitUntil([this] { return eval("window.registered").toString() != "pending"; }));
    const QString registered = eval("window.registered").toString();
    // A reload, as after a new pairing: a registered worker would now control the page.
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    request("() => fetch('/api/live-sidekar-ai'), () => fetch('/api/live-sidekar-library')");
    // Registration must have been refused, not merely left without effect.
    EXPECT_EQ(registered, "refused");
    // The worker copies the Authorization it sees into X-Own, so the token in any recorded X-Own
    // would mean it passed through a worker.
    for (const auto& each : site.seen()) {
        EXPECT_EQ(each.ownHeader.find(token.toStdString()), std::string::npos)
                << "a service worker passed the token on";
    }
    EXPECT_TRUE(site.seenAt("/api/landing").empty());
    ASSERT_EQ(site.seenAt("/api/live-sidekar-ai").size(), 1u);
    EXPECT_EQ(site.seenAt("/api/live-sidekar-ai")[0].authorization, bearer());
}

TEST_F(TokenTest, WithoutATokenOrOnAnotherOriginNothingIsAdded) {
    site.page("/live-sidekar", "<p>page</p>");
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    // No token is set, so this request must go out without Authorization.
    request("() => fetch('/api/live-sidekar-ai')");
    ASSERT_EQ(site.seenAt("/api/live-sidekar-ai").size(), 1u);
    EXPECT_EQ(site.seenAt("/api/live-sidekar-ai")[0].authorization, "");

    // A script made for another origin leaves a document of this origin untouched.
    QWebEngineScript script;
    script.setName("zix-authorization");
    // The script is built for the other origin but injected here at document creation in the main
    // world, the world the page's own scripts run in.
    script.setSourceCode(
            authorizationScript(token, QUrl(QString::fromStdString(site.otherOrigin() + "/x"))));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    page().scripts().insert(script);
    bool loaded = false;
    QObject::connect(&page(), &QWebEnginePage::loadFinished, [&] { loaded = true; });
    // The load goes straight to the page rather than through open(), so its completion is awaited
    // by hand through loadFinished.
    page().load(QUrl(QString::fromStdString(site.origin()) + "/live-sidekar"));
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    request("() => fetch('/api/live-sidekar-library')");
    ASSERT_EQ(site.seenAt("/api/live-sidekar-library").size(), 1u);
    EXPECT_EQ(site.seenAt("/api/live-sidekar-library")[0].authorization, "");
}

}  // namespace
}  // namespace zix::testing
