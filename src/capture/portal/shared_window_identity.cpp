/*
 * Reads and rewrites GNOME's record, in the portal permission store, of the window shared under a
 * restore token. rememberedWindow makes a blocking Lookup in the "screencast" table and accepts
 * only backend "GNOME", version 1. fromGnomeData then takes the first window stream's desktop
 * entry and title. retitleRememberedWindow writes a new record with the given title through
 * SetValue, using the marshalling structs registered once. sharedWindowOwner turns an identity
 * into an application name and identifier, using a lookup the caller passes in.
 */
#include "capture/portal/shared_window_identity.h"

#include "profiles/dj_software.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDateTime>

namespace zix {

namespace {

constexpr uint windowSourceType = 2;
// Version of GNOME's restore data that is both accepted on read and written back.
constexpr uint gnomeDataVersion = 1;

// Names used by the SetValue call in retitleRememberedWindow.
const QString storeService = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString storePath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
const QString screencastTable = QStringLiteral("screencast");

// GNOME's restore data, as written back: (backend, version, <(created, used, [(id, type,
// <(application, title)>)])>).
struct RememberedPair {
    QString application;
    QString title;
};
struct RememberedStream {
    uint id = 0;
    uint type = windowSourceType;
    // Holds a RememberedPair in a variant, so the stream marshals as (uuv).
    QDBusVariant data;
};
struct RememberedStreams {
    qint64 created = 0;
    qint64 used = 0;
    QList<RememberedStream> streams;
};
struct RestoreData {
    QString backend;
    uint version = 0;
    // Holds RememberedStreams in a variant, giving (suv) with an inner (xxa(uuv)).
    QDBusVariant data;
};

}  // namespace
}  // namespace zix

// Declared outside any namespace, as the macro requires, so QVariant::fromValue accepts these
// structs.
Q_DECLARE_METATYPE(zix::RememberedPair)
Q_DECLARE_METATYPE(zix::RememberedStream)
Q_DECLARE_METATYPE(zix::RememberedStreams)
Q_DECLARE_METATYPE(zix::RestoreData)

namespace zix {
namespace {

// Each pair of operators fixes one D-Bus signature. The field order must match GNOME's layout,
// because structures are read and written by position.
QDBusArgument& operator<<(QDBusArgument& argument, const RememberedPair& pair) {
    argument.beginStructure();
    argument << pair.application << pair.title;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, RememberedPair& pair) {
    argument.beginStructure();
    argument >> pair.application >> pair.title;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const RememberedStream& stream) {
    argument.beginStructure();
    argument << stream.id << stream.type << stream.data;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, RememberedStream& stream) {
    argument.beginStructure();
    argument >> stream.id >> stream.type >> stream.data;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const RememberedStreams& streams) {
    argument.beginStructure();
    argument << streams.created << streams.used << streams.streams;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, RememberedStreams& streams) {
    argument.beginStructure();
    argument >> streams.created >> streams.used >> streams.streams;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const RestoreData& data) {
    argument.beginStructure();
    argument << data.backend << data.version << data.data;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, RestoreData& data) {
    argument.beginStructure();
    argument >> data.backend >> data.version >> data.data;
    argument.endStructure();
    return argument;
}

// The function-local static runs the registration once, even across threads. It must run before
// any of these structs is put in a call. The QList is registered so the stream array marshals as
// a(uuv).
void registerRestoreTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<RememberedPair>();
        qDBusRegisterMetaType<RememberedStream>();
        qDBusRegisterMetaType<QList<RememberedStream>>();
        qDBusRegisterMetaType<RememberedStreams>();
        qDBusRegisterMetaType<RestoreData>();
        return true;
    }();
    (void)registered;
}

// Compares the exact signature, such as "(ss)", before any value is read, so a record of another
// shape is rejected instead of being misread.
bool hasSignature(const QVariant& value, const char* signature) {
    return value.canConvert<QDBusArgument>() &&
           value.value<QDBusArgument>().currentSignature() == QLatin1String(signature);
}

// Lookup returns the data wrapped in one variant, and this removes that layer.
QVariant unwrapped(const QVariant& value) {
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// GNOME's restore data, version 1: (creation time, last use, streams), each stream
// (id, source type, data) and a window's data (desktop entry, title).
std::optional<SharedWindowIdentity> fromGnomeData(const QVariant& streamsData) {
    if (!hasSignature(streamsData, "(xxa(uuv))")) {
        return std::nullopt;
    }
    const QDBusArgument argument = streamsData.value<QDBusArgument>();
    qint64 created = 0;
    qint64 used = 0;
    std::optional<SharedWindowIdentity> found;
    argument.beginStructure();
    argument >> created >> used;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint id = 0;
        uint type = 0;
        QDBusVariant data;
        argument.beginStructure();
        argument >> id >> type >> data;
        argument.endStructure();
        const QVariant window = data.variant();
        // Only the first window stream whose data is (ss) is kept. Later elements are still read
        // so the array can be closed.
        if (found || type != windowSourceType || !hasSignature(window, "(ss)")) {
            continue;
        }
        const QDBusArgument pair = window.value<QDBusArgument>();
        QString desktopEntry;
        QString title;
        pair.beginStructure();
        pair >> desktopEntry >> title;
        pair.endStructure();
        // Removes the 8-character ".desktop" suffix: "app.desktop" becomes "app".
        if (desktopEntry.endsWith(QLatin1String(".desktop"))) {
            desktopEntry.chop(8);
        }
        found = SharedWindowIdentity{desktopEntry, title};
    }
    argument.endArray();
    argument.endStructure();
    return found;
}

}  // namespace

std::optional<SharedWindowIdentity> rememberedWindow(const QDBusConnection& bus,
                                                     const QString& restoreToken) {
    // An empty token or a disconnected bus gives nothing without any call.
    if (restoreToken.isEmpty() || !bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
            QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
            QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
            QStringLiteral("Lookup"));
    call.setArguments({QStringLiteral("screencast"), restoreToken});
    // Blocks for up to 3000 ms. An error, a timeout or a reply without exactly two arguments gives
    // nothing.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return std::nullopt;
    }
    // (permissions, data) with data = (backend name, version, backend's own data).
    const QVariant data = unwrapped(reply.arguments().at(1));
    if (!hasSignature(data, "(suv)")) {
        return std::nullopt;
    }
    const QDBusArgument argument = data.value<QDBusArgument>();
    QString backend;
    uint version = 0;
    QDBusVariant backendData;
    argument.beginStructure();
    argument >> backend >> version >> backendData;
    argument.endStructure();
    if (backend != QLatin1String("GNOME") || version != 1) {
        return std::nullopt;
    }
    return fromGnomeData(backendData.variant());
}

bool retitleRememberedWindow(const QDBusConnection& bus, const QString& restoreToken,
                             const QString& title) {
    const std::optional<SharedWindowIdentity> remembered = rememberedWindow(bus, restoreToken);
    if (!remembered) {
        return false;
    }
    // The title already matches, so nothing is written and the call counts as success.
    if (remembered->title == title) {
        return true;
    }
    registerRestoreTypes();
    // The store keeps the entry's ".desktop" suffix: GNOME compares it as it wrote it.
    const QString application = remembered->desktopID.startsWith(QLatin1String("window:")) ||
                                                remembered->desktopID.isEmpty()
                                        ? remembered->desktopID
                                        : remembered->desktopID + QStringLiteral(".desktop");
    // For example, 1000 ms becomes 1000000 µs.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;  // GLib's microseconds
    // The new record replaces the old one: its created and used times are now, and it lists one
    // window stream with id 0.
    RememberedStreams streams{now, now, {}};
    streams.streams.append(RememberedStream{
            0, windowSourceType,
            QDBusVariant(QVariant::fromValue(RememberedPair{application, title}))});
    const RestoreData data{QStringLiteral("GNOME"), gnomeDataVersion,
                           QDBusVariant(QVariant::fromValue(streams))};
    QDBusMessage call = QDBusMessage::createMethodCall(storeService, storePath, storeService,
                                                       QStringLiteral("SetValue"));
    // The false is SetValue's create flag, so the table is not created if it does not exist.
    call.setArguments({screencastTable, false, restoreToken,
                       QVariant::fromValue(QDBusVariant(QVariant::fromValue(data)))});
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    // Success means only that the store answered with a method reply.
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A desktop ID counts as a name only when it is non-empty and does not start with "window:".
bool namedByDesktop(const SharedWindowIdentity& identity) {
    return !identity.desktopID.isEmpty() &&
           !identity.desktopID.startsWith(QLatin1String("window:"));
}

// A desktop name is looked up as is. Without one, the application part of the title is looked up,
// if there is one. A found entry supplies both fields. Otherwise the desktop ID fills both fields,
// unless there is no desktop name and the title gave a part: then that part is the name and the
// desktop ID stays the identifier. Example: with desktop ID "app" and no entry found, both fields
// become "app".
OwningApplication sharedWindowOwner(
        const SharedWindowIdentity& identity,
        const std::function<std::optional<DesktopEntry>(const QString&)>& findEntry) {
    OwningApplication owner;
    const bool named = namedByDesktop(identity);
    const QString titled = titleApplicationPart(identity.title);
    std::optional<DesktopEntry> entry = named ? findEntry(identity.desktopID) : std::nullopt;
    if (!named && !titled.isEmpty()) {
        entry = findEntry(titled);
    }
    if (entry) {
        owner.applicationName = entry->name;
        owner.bundleIdentifier = entry->id;
    } else if (named || titled.isEmpty()) {
        owner.applicationName = identity.desktopID;
        owner.bundleIdentifier = identity.desktopID;
    } else {
        owner.applicationName = titled;
        owner.bundleIdentifier = identity.desktopID;
    }
    return owner;
}

}  // namespace zix
