/*
 * Converts between the address dialog's text and URLs. addressFieldText writes an origin back as
 * text. enteredAddress trims the typed text, adds a missing scheme and lets
 * BridgeRavererion::demoURL decide whether it leads to a demonstration page or to the refusal
 * text.
 */
#include "service/address_entry.h"

#include "service/bridge_ravererion.h"

namespace zix {

QString addressFieldText(const QUrl& sourceURL) {
    QString host = sourceURL.host();
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    QString text = sourceURL.scheme() + QStringLiteral("://") + host;
    if (sourceURL.port() != -1) {
        text += QLatin1Char(':') + QString::number(sourceURL.port());
    }
    return text;
}

namespace {

// "127.0.0.1:8787" typed without a scheme: HTTP for this machine's own addresses (the only
// ones allowed without TLS), HTTPS for everything else.
QString withScheme(const QString& typed) {
    // Empty text, or text that already names a scheme, is left for the URL parser to judge.
    if (typed.isEmpty() || typed.contains(QStringLiteral("://"))) {
        return typed;
    }
    const QUrl guess(QStringLiteral("http://") + typed, QUrl::StrictMode);
    const QString host = guess.host();
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("::1") ||
                          host.startsWith(QLatin1String("127."));
    return (loopback ? QStringLiteral("http://") : QStringLiteral("https://")) + typed;
}

}  // namespace

AddressEntry enteredAddress(const QString& typed) {
    // An invalid URL and one that demoURL refuses both end in the same rejection text.
    const QUrl url(withScheme(typed.trimmed()), QUrl::StrictMode);
    if (url.isValid()) {
        if (std::optional<QUrl> demo = BridgeRavererion::demoURL(url)) {
            return {std::move(demo), {}};
        }
    }
    return {std::nullopt, invalidAddressText};
}

}  // namespace zix
