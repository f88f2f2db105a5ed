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

AddressEntry enteredAddress(const QString& typed) {
    const QUrl url(typed.trimmed(), QUrl::StrictMode);
    if (url.isValid()) {
        if (std::optional<QUrl> demo = BridgeRavererion::demoURL(url)) {
            return {std::move(demo), {}};
        }
    }
    return {std::nullopt, invalidAddressText};
}

}  // namespace zix
