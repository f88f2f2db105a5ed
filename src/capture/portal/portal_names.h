#pragma once

#include <QDBusConnection>
#include <QString>

namespace zix::portal {

// The desktop portal's bus name, object and the interfaces the screen cast uses.
inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The request object a call with this handle token answers on: the caller's unique name
// without its ':' and with '.' as '_', then the token.
QString requestPath(const QDBusConnection& bus, const QString& token);

// An unsigned property of the ScreenCast interface; 0 when the portal is missing.
uint screenCastProperty(const QDBusConnection& bus, const QString& name);

// Source type bits of AvailableSourceTypes.
inline constexpr uint windowSourceType = 2;

}  // namespace zix::portal
