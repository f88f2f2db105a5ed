/*
 * Picks the panel's starting page address and decides whether an address shares its origin. Ports
 * are compared after applying the scheme defaults.
 */
#include "service/source_address.h"

#include "service/bridge_ravererion.h"

namespace zix {

QUrl initialSourceURL(const std::optional<QString>& previewOrigin) {
    if (previewOrigin) {
        // A preview origin that is invalid, or for which demoURL gives nothing, falls back to the
        // hosted demonstration page.
        const QUrl origin(*previewOrigin, QUrl::StrictMode);
        if (origin.isValid()) {
            if (std::optional<QUrl> demo = BridgeRavererion::demoURL(origin)) {
                return *demo;
            }
        }
    }
    return BridgeRavererion::demo();
}

int effectivePort(const QUrl& url) {
    if (url.port() != -1) {
        return url.port();
    }
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool trusted(const QUrl& address, const QUrl& sourceURL) {
    // An empty scheme or host is QUrl's "absent"; two absent parts compare equal.
    return address.scheme() == sourceURL.scheme() && address.host() == sourceURL.host() &&
           effectivePort(address) == effectivePort(sourceURL);
}

}  // namespace zix
