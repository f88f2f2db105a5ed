/*
 * Holds the service's origin and demonstration page as lazily built statics, plus the rule that
 * turns an origin into its demonstration URL. site() checks the build-time origin once and stops
 * the program if it is not a bare HTTPS origin. demo() applies demoURL to that origin and stops
 * the program in the same way if it yields nothing.
 */
#include "service/bridge_ravererion.h"

#include "service/url_parts.h"

#include <QUrlQuery>
#include <QtGlobal>

namespace zix::BridgeRavererion {

const QUrl& site() {
    static const QUrl value = [] {
        const QUrl url(QStringLiteral(ZIX_SITE_ORIGIN), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
            url.port() != -1 || !url.path().isEmpty() || hasUserName(url)) {
            qFatal("ZIX_SITE_ORIGIN is not an HTTPS origin: %s", ZIX_SITE_ORIGIN);
        }
        return url;
    }();
    return value;
}

const QUrl& demo() {
    static const QUrl value = [] {
        const std::optional<QUrl> url = demoURL(site());
        if (!url) {
            qFatal("no demonstration address on %s", ZIX_SITE_ORIGIN);
        }
        return *url;
    }();
    return value;
}

std::optional<QUrl> demoURL(const QUrl& from) {
    const QString host = from.host();
    // Port 0 reaches no server.
    if (host.isEmpty() || hasUserName(from) || hasPassword(from) || from.port() == 0) {
        return std::nullopt;
    }
    const QString scheme = from.scheme();
    const bool https = scheme == QLatin1String("https");
    const bool loopbackHttp = scheme == QLatin1String("http") && loopbackHosts.contains(host);
    if (!https && !loopbackHttp) {
        return std::nullopt;
    }

    // Built from scratch, so only the scheme, host and port of from survive; path, query, fragment
    // and credentials are dropped. A port of -1 stays absent, and the query reads
    // "compact=1&demo=1" in that order.
    QUrl result;
    result.setScheme(scheme);
    result.setHost(host);
    result.setPort(from.port());
    result.setPath(demoPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("compact"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("demo"), QStringLiteral("1"));
    result.setQuery(query);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace zix::BridgeRavererion
