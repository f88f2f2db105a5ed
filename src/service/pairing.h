#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <iosfwd>

class QDebug;

namespace zix {

// One event pairing as read from a .zixbridge file. `token` is the event's secret: it is
// only ever handed to the page and to the inbox client, never logged, shown or stored.
// The printing helpers below mask it, so a Pairing can be logged or compared in tests.
struct Pairing {
    int version = 1;
    QUrl appUrl;
    QString eventId;
    QString eventName;
    QString token;
    QDateTime expiresAt;

    friend bool operator==(const Pairing&, const Pairing&) = default;
};

QDebug operator<<(QDebug debug, const Pairing& pairing);
// Used by GoogleTest when a comparison fails.
void PrintTo(const Pairing& pairing, std::ostream* out);

}  // namespace zix
