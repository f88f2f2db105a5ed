// Network failures in French: the HTTP client's and the web engine's own codes, and the
// service probe over a real socket.
#include "service/transport_error.h"
#include "await_task.h"
#include "service/service_probe.h"
#include "test_http_server.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace zix {
namespace {

// Cancellation counts as timedOut, both redirect errors share redirectRefused, both proxy errors
// share proxy, and protocol or unknown errors fall to other.
TEST(TransportError, QtFailuresInTheKindsTheDJCanActOn) {
    using E = QNetworkReply;
    const std::pair<QNetworkReply::NetworkError, NetworkFailure> cases[] = {
            {E::ConnectionRefusedError, NetworkFailure::refused},
            {E::RemoteHostClosedError, NetworkFailure::connectionLost},
            {E::HostNotFoundError, NetworkFailure::hostUnknown},
            {E::TimeoutError, NetworkFailure::timedOut},
            {E::OperationCanceledError, NetworkFailure::timedOut},
            {E::SslHandshakeFailedError, NetworkFailure::tls},
            {E::TemporaryNetworkFailureError, NetworkFailure::offline},
            {E::NetworkSessionFailedError, NetworkFailure::offline},
            {E::TooManyRedirectsError, NetworkFailure::redirectRefused},
            {E::InsecureRedirectError, NetworkFailure::redirectRefused},
            {E::ProxyConnectionRefusedError, NetworkFailure::proxy},
            {E::ProxyAuthenticationRequiredError, NetworkFailure::proxy},
            {E::ProtocolFailure, NetworkFailure::other},
            {E::UnknownNetworkError, NetworkFailure::other},
    };
    for (const auto& [error, expected] : cases) {
        // The error is streamed as its numeric value, so the failing row can be found.
        EXPECT_EQ(networkFailure(error), expected) << error;
    }
}

TEST(TransportError, EngineLoadFailuresInTheSameKinds) {
    // Integer codes from the web engine mapped onto the same kinds; the last three rows show that
    // an unlisted negative code, 0 and a positive code all give other.
    const std::pair<int, NetworkFailure> cases[] = {
            {-102, NetworkFailure::refused},
            {-105, NetworkFailure::hostUnknown},
            {-137, NetworkFailure::hostUnknown},
            {-7, NetworkFailure::timedOut},
            {-118, NetworkFailure::timedOut},
            {-101, NetworkFailure::connectionLost},
            {-324, NetworkFailure::connectionLost},
            {-106, NetworkFailure::offline},
            {-200, NetworkFailure::tls},
            {-202, NetworkFailure::tls},
            {-299, NetworkFailure::tls},
            {-107, NetworkFailure::tls},
            {-310, NetworkFailure::redirectRefused},
            {-130, NetworkFailure::proxy},
            {-300, NetworkFailure::other},
            {0, NetworkFailure::other},
            {12345, NetworkFailure::other},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(engineNetworkFailure(code), expected) << code;
    }
}

TEST(TransportError, EveryKindHasItsOwnFrenchText) {
    // Each kind has its own lower-case text without a final period; the probe test below expects
    // the same text starting with a capital and ending with a period.
    const std::pair<NetworkFailure, const char*> texts[] = {
            {NetworkFailure::timedOut, "délai dépassé, le service ne répond pas"},
            {NetworkFailure::refused, "connexion refusée, le service est arrêté ou injoignable"},
            {NetworkFailure::hostUnknown, "adresse introuvable"},
            {NetworkFailure::tls, "connexion sécurisée refusée (certificat ou TLS)"},
            {NetworkFailure::redirectRefused, "redirection vers une autre adresse refusée"},
            {NetworkFailure::connectionLost, "connexion interrompue"},
            {NetworkFailure::offline, "réseau indisponible"},
            {NetworkFailure::proxy, "proxy injoignable ou refusé"},
            {NetworkFailure::other, "erreur réseau"},
    };
    for (const auto& [failure, text] : texts) {
        EXPECT_EQ(networkFailureText(failure), QString::fromUtf8(text));
    }
}

TEST(ServiceProbe, AnyHttpAnswerCountsAndNothingIsFollowedOrSent) {
    // 200, a 302 with a Location header and 503 all count as answers, and the status itself is the
    // result value.
    const std::pair<int, const char*> answers[] = {{200, ""}, {302, "/ailleurs"}, {503, ""}};
    for (const auto& [status, location] : answers) {
        std::vector<std::pair<std::string, std::string>> headers;
        // An empty location means that no Location header is sent.
        if (*location) {
            headers.emplace_back("Location", location);
        }
        // A fresh server for each case, so received() holds only this case's requests.
        test::TestHttpServer server({status, "text/html", "<p>page</p>", headers});
        const QUrl page(server.origin().toString() + "/live-sidekar?event=e1");
        const Result<int> answer =
                test::awaitTask(probeService(page, std::chrono::milliseconds(3000)));
        ASSERT_TRUE(answer.ok()) << status;
        EXPECT_EQ(answer.value(), status);
        const auto seen = server.received();
        // A single recorded request for the 302 case shows that the Location is not followed.
        ASSERT_EQ(seen.size(), 1u) << "a redirect is not followed";
        EXPECT_EQ(seen[0].method, "HEAD");
        EXPECT_EQ(seen[0].path, "/live-sidekar");
        // The probe is a HEAD request to the page's path that carries neither credentials nor
        // cookies.
        EXPECT_FALSE(seen[0].hasHeader("Authorization"));
        EXPECT_FALSE(seen[0].hasHeader("Cookie"));
    }
}

TEST(ServiceProbe, RefusedAndSilentServicesFailInFrench) {
    QTcpServer probe;
    // Listening and then closing yields a port where nothing listens, so the probe's connection is
    // refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const Result<int> refused = test::awaitTask(
            probeService(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)),
                         std::chrono::milliseconds(3000)));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain, transportErrorDomain);
    // The code is the Qt reply error, while the domain is the transport one.
    EXPECT_EQ(refused.error().code, QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(refused.error().description,
              "Connexion refusée, le service est arrêté ou injoignable.");

    QTcpServer silent;  // accepts into its backlog and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A 300 ms limit against a server that accepts but never replies must give the timeout text.
    const Result<int> late = test::awaitTask(
            probeService(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())),
                         std::chrono::milliseconds(300)));
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().description, "Délai dépassé, le service ne répond pas.");
    test::closeSharedConnections();
}

}  // namespace
}  // namespace zix
