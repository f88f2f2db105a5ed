/*
 * Gives Pairing a readable form for Qt logging and for GoogleTest failure messages. Both go
 * through one formatter, which shows only the token's length and never its characters.
 */
#include "service/pairing.h"

#include <QDebug>

#include <ostream>

namespace zix {

namespace {

QString printable(const Pairing& pairing) {
    return QStringLiteral(
                   "Pairing(version %1, appUrl %2, eventId %3, eventName %4, token "
                   "<masqué, %5 caractères>, expiresAt %6)")
            .arg(QString::number(pairing.version), pairing.appUrl.toString(), pairing.eventId,
                 pairing.eventName, QString::number(pairing.token.size()),
                 pairing.expiresAt.toString(Qt::ISODateWithMs));
}

}  // namespace

QDebug operator<<(QDebug debug, const Pairing& pairing) {
    // Restores the stream's quoting and spacing once this call returns, so the caller's later
    // output is unaffected.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << printable(pairing);
    return debug;
}

void PrintTo(const Pairing& pairing, std::ostream* out) {
    *out << printable(pairing).toStdString();
}

}  // namespace zix
