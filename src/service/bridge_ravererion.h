#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zix {

// The fixed addresses of the hosted ZIX RAVERER service and the demonstration page rule.
//
// Schemes are compared as QUrl reports them. QUrl lowercases the scheme while parsing, so
// "HTTPS://host" reports "https" and passes; the exact comparison then only refuses other
// schemes ("ftp", "ws", "https+x", …). Hosts come out of QUrl lowercased, IPv4 dotted and
// IPv6 without brackets ("[::1]" reports "::1").
namespace BridgeRavererion {

inline const QString demoPath = QStringLiteral("/live-sidekar");
// Hosts on which plain HTTP is acceptable for a development page.
inline const QStringList loopbackHosts = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("::1")};

// The service's public origin, fixed at build time (ZIX_SITE_ORIGIN).
const QUrl& site();
// The public demonstration page on `site()`.
const QUrl& demo();
// The demonstration page on the origin of `from`: HTTPS on any host, or plain HTTP on a
// loopback host, without credentials; only scheme, host and port are kept.
std::optional<QUrl> demoURL(const QUrl& from);

}  // namespace BridgeRavererion

}  // namespace zix
