#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace zix {

// The page address the panel starts with: the demonstration page on the packaged preview
// origin when there is one and it is acceptable, else the hosted demonstration page.
QUrl initialSourceURL(const std::optional<QString>& previewOrigin);

// The port a connection to `url` uses: the explicit one, else 443 for "https", else 80.
int effectivePort(const QUrl& url);

// True when `address` has the same origin as `sourceURL`: same scheme, same host (exact
// texts as QUrl reports them) and same effective port. Path, query, fragment and
// credentials are not compared.
bool trusted(const QUrl& address, const QUrl& sourceURL);

}  // namespace zix
