#include "selfcheck/groups/connection_checks.h"

#include "service/address_entry.h"
#include "service/bridge_ravererion.h"
#include "service/source_address.h"

#include <QUrl>
#include <QUrlQuery>

namespace zix {

namespace {

QUrl address(const char* text) {
    return QUrl(QString::fromUtf8(text));
}

// The demonstration page the rule makes of `from`, as text; empty when it refuses.
QString demoText(const char* from) {
    const std::optional<QUrl> demo = BridgeRavererion::demoURL(address(from));
    return demo ? demo->toString(QUrl::FullyEncoded) : QString();
}

bool hostedStartPage() {
    const QUrl demo = BridgeRavererion::demo();
    const QUrl site = BridgeRavererion::site();
    return demo.scheme() == QLatin1String("https") && !demo.host().isEmpty() &&
           demo.host() == site.host() && demo.port() == site.port();
}

bool hostedDemoRoute() {
    return BridgeRavererion::demo().path() == QLatin1String("/live-sidekar");
}

bool compactDemoExplicit() {
    const QUrlQuery query(BridgeRavererion::demo());
    return query.hasQueryItem(QStringLiteral("compact")) &&
           query.queryItemValue(QStringLiteral("compact")) == QLatin1String("1") &&
           query.hasQueryItem(QStringLiteral("demo")) &&
           query.queryItemValue(QStringLiteral("demo")) == QLatin1String("1");
}

bool localDevelopmentDropsOldQuery() {
    return demoText("http://127.0.0.1:8787/old/event/page?token=abc123&view=full#guests") ==
           QLatin1String("http://127.0.0.1:8787/live-sidekar?compact=1&demo=1");
}

bool remoteHttpRejected() {
    return !BridgeRavererion::demoURL(address("http://sidekar.example.org/live-sidekar"));
}

bool credentialsRejected() {
    return !BridgeRavererion::demoURL(address("https://dj:secret@sidekar.example.org/")) &&
           !BridgeRavererion::demoURL(address("https://dj@sidekar.example.org/"));
}

bool loopbackHostsAccepted() {
    return demoText("http://localhost:8787/") ==
                   QLatin1String("http://localhost:8787/live-sidekar?compact=1&demo=1") &&
           demoText("http://[::1]:8787/page") ==
                   QLatin1String("http://[::1]:8787/live-sidekar?compact=1&demo=1") &&
           demoText("http://127.0.0.1/") ==
                   QLatin1String("http://127.0.0.1/live-sidekar?compact=1&demo=1");
}

bool httpsKeepsItsPort() {
    return demoText("https://preview.example.net:8443/x?y=1") ==
                   QLatin1String(
                           "https://preview.example.net:8443/live-sidekar?compact=1&demo=1") &&
           demoText("https://preview.example.net") ==
                   QLatin1String("https://preview.example.net/live-sidekar?compact=1&demo=1");
}

bool sameOriginOnlyTrusted() {
    const QUrl https = address("https://sidekar.example.org/live-sidekar?event=1");
    const QUrl http = address("http://127.0.0.1/live-sidekar");
    return trusted(address("https://sidekar.example.org:443/api/other?x=2"), https) &&
           trusted(address("http://127.0.0.1:80/elsewhere"), http) &&
           !trusted(address("http://sidekar.example.org/live-sidekar?event=1"), https) &&
           !trusted(address("https://sidekar.example.org:8443/live-sidekar?event=1"), https);
}

bool typedAddressTrimmed() {
    const AddressEntry entry = enteredAddress(QStringLiteral("  http://127.0.0.1:8787 \n"));
    return entry.demoURL &&
           entry.demoURL->toString(QUrl::FullyEncoded) ==
                   QLatin1String("http://127.0.0.1:8787/live-sidekar?compact=1&demo=1");
}

}  // namespace

std::vector<NamedCheck> connectionChecks() {
    return {
            {QStringLiteral("downloaded Zadoze uses the hosted site, without a local server"),
             hostedStartPage},
            {QStringLiteral("hosted demo route"), hostedDemoRoute},
            {QStringLiteral("public compact demo is explicit"), compactDemoExplicit},
            {QStringLiteral("local development remains opt-in and drops old query data"),
             localDevelopmentDropsOldQuery},
            {QStringLiteral("remote HTTP rejected"), remoteHttpRejected},
            {QStringLiteral("URL credentials rejected"), credentialsRejected},
            {QStringLiteral("loopback development hosts accepted"), loopbackHostsAccepted},
            {QStringLiteral("HTTPS origins keep their port"), httpsKeepsItsPort},
            {QStringLiteral("only the page's own origin is trusted"), sameOriginOnlyTrusted},
            {QStringLiteral("typed development address trimmed"), typedAddressTrimmed},
    };
}

bool runRavererionTests(const CheckReporter& reporter) {
    return runChecks(
            connectionChecks(),
            QStringLiteral(
                    "PASS: hosted startup and explicit local demo address without credentials."),
            reporter);
}

}  // namespace zix
