/*
 * Tests InboxClient against real local HTTP servers: list sends a GET and change sends a PATCH to
 * the inbox endpoint derived from the page origin. Each returns a Result whose error carries a
 * domain, a code and a text. TestHttpServer answers every request with one canned response and
 * records what it received, so a test can check both the outcome and exactly what went over the
 * wire. The list and change helpers build a fresh client and block until its task ends. Tests that
 * need a time-out or their own network access build their client directly, and tests that leave a
 * connection open end with closeSharedConnections.
 */
#include "service/inbox_client.h"
#include "service/transport_error.h"

#include "await_task.h"
#include "test_http_server.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <iostream>
#include <set>
#include <thread>

namespace zix {
namespace {

using test::CannedResponse;
using test::ReceivedRequest;
using test::TestHttpServer;

const QString token =
        QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Two requests; the first matches listedRequest field for field, and the second has an empty
// message and a zero count, which MalformedOrMistypedListFailsAsAWhole edits in place.
const char* const listBody = R"({"eventId": "evt_42", "requests": [
  {"id": "r9", "title": "Strobe", "artist": "deadmau5", "guestName": "Léa", "status": "new",
   "createdAt": "2030-06-01T21:14:03Z", "message": "Pour Camille !", "supportCount": 3},
  {"id": "r2", "title": "Around the World", "artist": "Daft Punk", "guestName": "Marc",
   "status": "queued", "createdAt": "2030-06-01T21:02:40Z", "message": "", "supportCount": 0}
]})";

// Also the request handed to change, so its id r9 and status new appear in the PATCH body as id
// and expectedStatus.
SidekarGuestRequest listedRequest() {
    return {"r9", "Strobe", "deadmau5", "Léa", "new", "2030-06-01T21:14:03Z", "Pour Camille !", 3};
}

// A new client from the origin and token alone, run to completion, so successive calls in a test
// share no client object.
Result<std::vector<SidekarGuestRequest>> list(const QUrl& origin) {
    return test::awaitTask(InboxClient(origin, token).list());
}

Result<void> change(const QUrl& origin, const QString& status) {
    return test::awaitTask(InboxClient(origin, token).change(listedRequest(), status));
}

// Headers that Qt's HTTP client adds by itself; the client sets none of them. Qt writes
// the two no-cache headers for a request that must bypass the local cache.
const std::set<std::string> transportHeaders = {
        "host",       "connection",     "accept-encoding", "accept-language",
        "user-agent", "content-length", "cache-control",   "pragma"};

// Names are lowered so they can be compared with the lower-case sets, whatever case the client
// sent them in: Authorization becomes authorization.
std::set<std::string> headerNames(const ReceivedRequest& request) {
    std::set<std::string> names;
    for (const auto& [name, value] : request.headers) {
        names.insert(QString::fromStdString(name).toLower().toStdString());
    }
    return names;
}

// Fails on any header that is neither one the test expects the client to set nor one Qt adds by
// itself, so a header newly added by the client shows up here.
void expectOnlyTransportHeadersBeside(const ReceivedRequest& request,
                                      const std::set<std::string>& ours) {
    for (const std::string& name : headerNames(request)) {
        EXPECT_TRUE(ours.count(name) || transportHeaders.count(name)) << "unexpected " << name;
    }
}

// The endpoint keeps scheme, host and port and replaces path, query and fragment with the fixed
// inbox path: token=x and #top vanish, while :8443 stays.
TEST(InboxEndpoint, KeepsTheOriginAndReplacesPathAndQuery) {
    const std::pair<const char*, const char*> accepted[] = {
            {"https://events.example.org/live-sidekar?event=evt_42&token=x#top",
             "https://events.example.org/api/live-sidekar-inbox"},
            {"https://events.example.org:8443/live-sidekar",
             "https://events.example.org:8443/api/live-sidekar-inbox"},
            {"http://127.0.0.1:8787/live-sidekar?compact=1&demo=1",
             "http://127.0.0.1:8787/api/live-sidekar-inbox"},
            {"http://localhost/x/y/z", "http://localhost/api/live-sidekar-inbox"},
    };
    for (const auto& [origin, endpoint] : accepted) {
        const Result<QUrl> result = inboxEndpoint(QUrl(QString::fromUtf8(origin)));
        ASSERT_TRUE(result.ok()) << origin;
        EXPECT_EQ(result.value().toString(), QString::fromUtf8(endpoint));
    }
    for (const char* origin :
         {"http://[::1]:8787/live-sidekar", "http://events.example.org/live-sidekar",
          "http://127.0.0.2/", "ftp://127.0.0.1/", "https:///live-sidekar", "/live-sidekar",
          "https://dj@events.example.org/", "https://:pw@events.example.org/",
          "http://dj:pw@127.0.0.1:8787/"}) {
        const Result<QUrl> result = inboxEndpoint(QUrl(QString::fromUtf8(origin)));
        ASSERT_FALSE(result.ok()) << origin;
        EXPECT_EQ(result.error(),
                  (ErrorValue{"ZIXInbox", 1, QStringLiteral("Adresse ZIX RAVERER invalide.")}));
    }
}

TEST(InboxClient, ListSendsOnlyTheBearerHeaderAndDecodesTheList) {
    TestHttpServer server({200, "application/json", listBody});
    QUrl page = server.origin();
    page.setPath(QStringLiteral("/live-sidekar"));
    // The page query carries a token that must not reach the server; the empty params check below
    // proves it is dropped.
    page.setQuery(QStringLiteral("event=evt_42&token=leak"));

    const Result<std::vector<SidekarGuestRequest>> result = list(page);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_EQ(result.value().size(), 2u);
    EXPECT_EQ(result.value().at(0), listedRequest());
    EXPECT_EQ(result.value().at(1).id, u"r2");

    const std::vector<ReceivedRequest> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const ReceivedRequest& request = received.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/live-sidekar-inbox");
    EXPECT_TRUE(request.params.empty());
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toStdString());
    // A GET carries no body, so no Content-Type is sent.
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    expectOnlyTransportHeadersBeside(request, {"authorization"});
    // Prints the headers Qt added, for inspection only; they are checked only against
    // transportHeaders.
    for (const auto& [name, value] : request.headers) {
        if (name != "Authorization") {
            std::cout << "[ header from Qt ] " << name << ": " << value << '\n';
        }
    }
}

TEST(InboxClient, ChangeSendsThePatchBodyWithTheListedStatus) {
    TestHttpServer server({204, "", ""});
    // A 204 with no body counts as success for change, since change does not use the answer body.
    const Result<void> result = change(server.origin(), QStringLiteral("accepted"));
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();

    const std::vector<ReceivedRequest> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const ReceivedRequest& request = received.front();
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.path, "/api/live-sidekar-inbox");
    EXPECT_TRUE(request.params.empty());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toStdString());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    expectOnlyTransportHeadersBeside(request, {"authorization", "content-type"});
    const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
    // status is the target passed to change, and expectedStatus is the status listedRequest had.
    EXPECT_EQ(body.object(),
              (QJsonObject{{"id", "r9"}, {"status", "accepted"}, {"expectedStatus", "new"}}));
}

// One canned answer and what list and change must each return for it; an empty optional means that
// call succeeds.
struct ExchangeCase {
    const char* what;
    CannedResponse response;
    std::optional<ErrorValue> listError;    // nothing: the list succeeds
    std::optional<ErrorValue> changeError;  // nothing: the change succeeds
};

TEST(InboxClient, ExchangeFailures) {
    const ErrorValue emptyBody{"JSON", jsonUnreadable,
                               QStringLiteral("Réponse vide de ZIX RAVERER.")};
    // Non-2xx answers map to domain ZIXInbox with the HTTP status as code. The text is the
    // service's error text when the body is an object with a text error; otherwise it is "Erreur
    // HTTP" plus the status, as in the 502, 500 and 404 cases. A 2xx body matters only to list:
    // 204 fails it as an empty reply and HTML as unreadable, while change succeeds on both.
    const ExchangeCase cases[] = {
            {"401 with a JSON error",
             {401, "application/json", R"({"error": "Accès à l’événement expiré."})"},
             ErrorValue{"ZIXInbox", 401, QStringLiteral("Accès à l’événement expiré.")},
             ErrorValue{"ZIXInbox", 401, QStringLiteral("Accès à l’événement expiré.")}},
            {"502 with HTML",
             {502, "text/html", "<html><body>Bad gateway</body></html>"},
             ErrorValue{"ZIXInbox", 502, QStringLiteral("Erreur HTTP 502.")},
             ErrorValue{"ZIXInbox", 502, QStringLiteral("Erreur HTTP 502.")}},
            {"409 conflict on a moved request",
             {409, "application/json", R"({"error": "La demande a déjà changé."})"},
             ErrorValue{"ZIXInbox", 409, QStringLiteral("La demande a déjà changé.")},
             ErrorValue{"ZIXInbox", 409, QStringLiteral("La demande a déjà changé.")}},
            {"500 whose error is not a text",
             {500, "application/json", R"({"error": 42})"},
             ErrorValue{"ZIXInbox", 500, QStringLiteral("Erreur HTTP 500.")},
             ErrorValue{"ZIXInbox", 500, QStringLiteral("Erreur HTTP 500.")}},
            {"404 without a body",
             {404, "", ""},
             ErrorValue{"ZIXInbox", 404, QStringLiteral("Erreur HTTP 404.")},
             ErrorValue{"ZIXInbox", 404, QStringLiteral("Erreur HTTP 404.")}},
            {"204", {204, "", ""}, emptyBody, std::nullopt},
            {"200 with HTML",
             {200, "text/html", "<html></html>"},
             ErrorValue{"JSON", jsonUnreadable, QString()},
             std::nullopt},
    };
    // Each case gets a fresh server and both calls hit it, so it must have received exactly two
    // requests.
    for (const ExchangeCase& c : cases) {
        TestHttpServer server(c.response);
        const Result<std::vector<SidekarGuestRequest>> listed = list(server.origin());
        const Result<void> changed = change(server.origin(), QStringLiteral("refused"));
        EXPECT_EQ(server.received().size(), 2u) << c.what;

        if (c.listError) {
            ASSERT_FALSE(listed.ok()) << c.what;
            EXPECT_EQ(listed.error().domain, c.listError->domain) << c.what;
            EXPECT_EQ(listed.error().code, c.listError->code) << c.what;
            // An empty expected description skips the text check, as for 200 with HTML, whose
            // parser message is not fixed.
            if (!c.listError->description.isEmpty()) {
                EXPECT_EQ(listed.error().description, c.listError->description) << c.what;
            }
        } else {
            EXPECT_TRUE(listed.ok()) << c.what;
        }
        if (c.changeError) {
            ASSERT_FALSE(changed.ok()) << c.what;
            EXPECT_EQ(changed.error(), *c.changeError) << c.what;
        } else {
            EXPECT_TRUE(changed.ok())
                    << c.what << ": " << changed.error().description.toStdString();
        }
    }
}

// A list whose one request carries a message of `messageBytes` bytes.
std::string listWithMessage(std::size_t messageBytes) {
    // The message is messageBytes copies of 'm', so the body is that size plus a fixed JSON frame
    // well under 1024 bytes.
    return R"({"eventId": "evt_42", "requests": [{"id": "r9", "title": "Strobe", "artist": )"
           R"("deadmau5", "guestName": "Léa", "status": "new", "createdAt": )"
           R"("2030-06-01T21:14:03Z", "message": ")" +
           std::string(messageBytes, 'm') + R"(", "supportCount": 3}]})";
}

TEST(InboxClient, AnAnswerBeyondTheLimitIsRefusedUnread) {
    const auto limit = static_cast<std::size_t>(inboxAnswerLimit);
    // This expected text spells the limit out, so a change to inboxAnswerLimit also changes this
    // string.
    const ErrorValue tooLong{"JSON", jsonUnreadable,
                             QStringLiteral("Réponse illisible de ZIX RAVERER (plus de 1024 Ko).")};
    // Over the limit, an error answer falls back to the generic HTTP text instead of its 2 MB
    // error, and a list fails as unreadable. change still succeeds on the 3 MB 200 because it
    // ignores the body.
    const ExchangeCase cases[] = {
            {"a 2 MB error text",
             {500, "application/json", R"({"error": ")" + std::string(2 << 20, 'e') + R"("})"},
             ErrorValue{"ZIXInbox", 500, QStringLiteral("Erreur HTTP 500.")},
             ErrorValue{"ZIXInbox", 500, QStringLiteral("Erreur HTTP 500.")}},
            // The body of a change is not used: its success stands.
            {"a list of 3 MB",
             {200, "application/json", listWithMessage(3 << 20)},
             tooLong,
             std::nullopt},
    };
    for (const ExchangeCase& c : cases) {
        // SCOPED_TRACE labels every failure inside the loop with the case name, including failures
        // from ASSERT lines.
        SCOPED_TRACE(c.what);
        TestHttpServer server(c.response);
        const Result<std::vector<SidekarGuestRequest>> listed = list(server.origin());
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error(), *c.listError);
        const Result<void> changed = change(server.origin(), QStringLiteral("refused"));
        if (c.changeError) {
            ASSERT_FALSE(changed.ok());
            EXPECT_EQ(changed.error(), *c.changeError);
        } else {
            EXPECT_TRUE(changed.ok()) << changed.error().description.toStdString();
        }
    }
    // A full list just under the limit is read whole.
    TestHttpServer full({200, "application/json", listWithMessage(limit - 1024)});
    const Result<std::vector<SidekarGuestRequest>> listed = list(full.origin());
    ASSERT_TRUE(listed.ok()) << listed.error().description.toStdString();
    // A message of limit - 1024 bytes plus the short frame stays under the limit, and the decoded
    // message keeps its full length.
    EXPECT_EQ(listed.value().at(0).message.size(), qsizetype(limit - 1024));
}

TEST(InboxClient, AnEndlessAnswerIsCutOffNearTheLimit) {
    // 64 MB sent in chunks, with no announced length; what the server managed to send is
    // counted.
    constexpr std::size_t sent = 64u << 20;
    // Written on the server's thread as chunks go out, and read by the test thread.
    std::atomic<std::size_t> written = 0;
    httplib::Server server;
    server.Get("/api/live-sidekar-inbox",
               [&written](const httplib::Request&, httplib::Response& res) {
                   res.status = 500;
                   res.set_chunked_content_provider(
                           "application/octet-stream", [&written](size_t, httplib::DataSink& sink) {
                               const std::string chunk(64 * 1024, 'e');
                               // The first call opens a JSON object with an 11-byte error prefix,
                               // and each call then appends 64 KB of 'e'; the object is never
                               // closed, so even a full read would not parse.
                               if (written == 0 && !sink.write("{\"error\": \"", 11)) {
                                   return false;
                               }
                               // A failed write means the client has stopped reading, which ends
                               // the stream; after 64 MB the stream ends on its own.
                               if (written >= sent || !sink.write(chunk.data(), chunk.size())) {
                                   sink.done();
                                   return written < sent;
                               }
                               written += chunk.size();
                               return true;
                           });
               });
    // Binding first to any free loopback port makes the port known before listening starts on its
    // own thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    const Result<std::vector<SidekarGuestRequest>> listed =
            list(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    // The server thread must end before written is read and before server goes out of scope.
    server.stop();
    serving.join();
    ASSERT_FALSE(listed.ok());
    // The status 500 comes back with the generic text, since the oversized error body is not read.
    EXPECT_EQ(listed.error(), (ErrorValue{"ZIXInbox", 500, QStringLiteral("Erreur HTTP 500.")}));
    std::cout << "[ sent before the client stopped ] " << written.load() / 1024 << " KB\n";
    // The limit, plus what the sockets and the client's own buffers held when it stopped.
    EXPECT_LT(written.load(), 16u << 20) << "the client read on past its limit";
    test::closeSharedConnections();
}

TEST(InboxClient, MalformedOrMistypedListFailsAsAWhole) {
    QByteArray mistyped(listBody);
    // The second entry's count becomes the text "0", and in the next copy the first entry loses
    // its count; either one fails the whole list with jsonUnexpectedShape.
    mistyped.replace("\"supportCount\": 0", "\"supportCount\": \"0\"");
    QByteArray missing(listBody);
    missing.replace(", \"supportCount\": 3", "");
    const std::pair<QByteArray, int> cases[] = {
            {mistyped, jsonUnexpectedShape},
            {missing, jsonUnexpectedShape},
            {QByteArray(listBody).chopped(3), jsonUnreadable},
    };
    for (const auto& [body, code] : cases) {
        TestHttpServer server({200, "application/json", body.toStdString()});
        const Result<std::vector<SidekarGuestRequest>> listed = list(server.origin());
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error().domain, u"JSON");
        EXPECT_EQ(listed.error().code, code);
    }
}

TEST(InboxClient, RefusedAddressesNeverReachTheServer) {
    TestHttpServer server({200, "application/json", listBody});
    // Every address uses the port of a live server, so any request that slipped through would be
    // recorded and fail the final check.
    const QString port = QString::number(server.port());
    for (const QString& origin :
         {QStringLiteral("http://dj:pw@127.0.0.1:%1/live-sidekar").arg(port),
          QStringLiteral("http://dj@127.0.0.1:%1/").arg(port),
          QStringLiteral("ftp://127.0.0.1:%1/").arg(port),
          QStringLiteral("http://[::1]:%1/live-sidekar").arg(port),
          QStringLiteral("http://127.0.0.2:%1/").arg(port)}) {
        const QUrl page(origin);
        const Result<std::vector<SidekarGuestRequest>> listed = list(page);
        ASSERT_FALSE(listed.ok()) << origin.toStdString();
        EXPECT_EQ(listed.error().domain, u"ZIXInbox");
        EXPECT_EQ(listed.error().code, 1);
        // change refuses the same addresses with the same code before sending anything.
        const Result<void> changed = change(page, QStringLiteral("played"));
        ASSERT_FALSE(changed.ok());
        EXPECT_EQ(changed.error().code, 1);
    }
    EXPECT_TRUE(server.received().empty());
}

TEST(InboxClient, SilentServerHitsTheTimeOut) {
    QTcpServer silent;  // accepts connections into its backlog and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl origin(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    // A 300 ms time-out replaces the default so the test stays short.
    const InboxClient client(origin, token, std::chrono::milliseconds(300));

    const Result<std::vector<SidekarGuestRequest>> listed = test::awaitTask(client.list());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().domain, u"QNetworkReply");
    // The time-out surfaces as QNetworkReply's OperationCanceledError, not as a separate time-out
    // code.
    EXPECT_EQ(listed.error().code, QNetworkReply::OperationCanceledError)
            << listed.error().description.toStdString();
    EXPECT_FALSE(listed.error().description.isEmpty());
    std::cout << "[ time-out ] " << listed.error().code << ' '
              << listed.error().description.toStdString() << '\n';

    // The same client times out the PATCH too, with the same code.
    const Result<void> changed =
            test::awaitTask(client.change(listedRequest(), QStringLiteral("accepted")));
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().code, listed.error().code);
    test::closeSharedConnections();
}

TEST(InboxClient, ConnectionFailurePassesThroughUnchanged) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // The port was just free and now has no listener, so the connection is refused at once instead
    // of hanging.
    probe.close();  // nothing listens there any more

    const Result<std::vector<SidekarGuestRequest>> listed =
            list(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().domain, u"QNetworkReply");
    // Qt's own domain and code reach the caller without mapping.
    EXPECT_EQ(listed.error().code, QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(listed.error().description.isEmpty());
}

TEST(InboxClient, RedirectToAnotherOriginIsNotFollowed) {
    TestHttpServer elsewhere({200, "application/json", listBody});
    const std::string target =
            elsewhere.origin().toString().toStdString() + "/api/live-sidekar-inbox";
    // The redirect points to another live server that holds a valid list; only the redirecting
    // server may see a request.
    TestHttpServer redirecting({302, "", "", {{"Location", target}}});

    const Result<std::vector<SidekarGuestRequest>> listed = list(redirecting.origin());
    EXPECT_FALSE(listed.ok());
    EXPECT_EQ(redirecting.received().size(), 1u);
    EXPECT_TRUE(elsewhere.received().empty());
    // The outcome's code and text are printed, not checked; the test checks only the failure and
    // the two request counts.
    std::cout << "[ cross-origin redirect ] " << listed.error().domain.toStdString() << ' '
              << listed.error().code << ' ' << listed.error().description.toStdString() << '\n';
}

TEST(InboxClient, LocalCacheIsNeitherReadNorFilled) {
    QTemporaryDir cacheDir;
    ASSERT_TRUE(cacheDir.isValid());
    QNetworkAccessManager network;
    // The disk cache is owned by network and writes into the temporary folder.
    auto* cache = new QNetworkDiskCache(&network);
    cache->setCacheDirectory(cacheDir.path());
    network.setCache(cache);

    // max-age=3600 would allow an ordinary cached GET to answer the second list from disk.
    TestHttpServer server({200, "application/json", listBody, {{"Cache-Control", "max-age=3600"}}});
    const InboxClient client(server.origin(), token, inboxTimeout, &network);
    ASSERT_TRUE(test::awaitTask(client.list()).ok());
    ASSERT_TRUE(test::awaitTask(client.list()).ok());
    // Two received requests mean the second list did not come from the cache.
    EXPECT_EQ(server.received().size(), 2u);
    // No cache metadata under the endpoint URL means the first answer was not stored either.
    EXPECT_FALSE(cache->metaData(inboxEndpoint(server.origin()).value()).isValid());
}

}  // namespace
}  // namespace zix
