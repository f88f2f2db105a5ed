/*
 * Builds the path of the portal's request object from the caller's own bus name, and reads one
 * unsigned ScreenCast property with a short blocking call that falls back to 0 on any failure.
 */
#include "capture/portal/portal_names.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace zix::portal {

QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    // A unique name such as ":1.42" becomes "1_42", so token "t" gives ".../request/1_42/t".
    if (sender.startsWith(u':')) {
        sender.remove(0, 1);
    }
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

uint screenCastProperty(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) {
        return 0;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
            service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
    call.setArguments({screenCastInterface, name});
    // Short: this runs at start, and a missing portal must not hold the panel back.
    const QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, 3000);
    // An error reply and a timeout after 3000 ms both read as 0, the same as a missing portal.
    if (!reply.isValid()) {
        return 0;
    }
    return reply.value().variant().toUInt();
}

}  // namespace zix::portal
