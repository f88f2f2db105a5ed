#include "wayland_fixtures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>

namespace zix::testing {

namespace {

QProcessEnvironment waylandEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

// gdbus takes the store's values in GVariant text; quote a text for it.
QString variantText(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

bool callPermissionStore(const QString& method, const QStringList& arguments) {
    QProcess gdbus;
    gdbus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gdbus.start(
            QStringLiteral("gdbus"),
            QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                        QStringLiteral("--dest"),
                        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                        QStringLiteral("--object-path"),
                        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                        QStringLiteral("--method"),
                        QStringLiteral("org.freedesktop.impl.portal.PermissionStore.") + method} +
                    arguments);
    return gdbus.waitForFinished(10000) && gdbus.exitStatus() == QProcess::NormalExit &&
           gdbus.exitCode() == 0;
}

}  // namespace

bool waylandDesktopPresent() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() &&
           !environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty();
}

QString rememberSharedWindow(const QString& desktopEntry, const QString& title) {
    return rememberSharedShellWindow(desktopEntry + QStringLiteral(".desktop"), title);
}

QString rememberSharedShellWindow(const QString& shellAppID, const QString& title) {
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;  // GLib's microseconds
    const QString data = QStringLiteral(
                                 "<('GNOME', uint32 1, <(int64 %1, int64 %1, [(uint32 0, uint32 2, "
                                 "<(%2, %3)>)])>)>")
                                 .arg(now)
                                 .arg(variantText(shellAppID), variantText(title));
    const bool stored = callPermissionStore(QStringLiteral("SetValue"),
                                            {QStringLiteral("screencast"), QStringLiteral("true"),
                                             token, data}) &&
                        callPermissionStore(QStringLiteral("SetPermission"),
                                            {QStringLiteral("screencast"), QStringLiteral("true"),
                                             token, QString(), QStringLiteral("['yes']")});
    return stored ? token : QString();
}

namespace {

// One of the names GNOME Shell lists windows to; nothing else owns it on the test desktop.
const QString listingName = QStringLiteral("org.freedesktop.impl.portal.desktop.gtk");

std::vector<ShellWindow> windowsFrom(const QDBusArgument& argument) {
    std::vector<ShellWindow> windows;
    argument.beginMap();
    while (!argument.atEnd()) {
        quint64 id = 0;
        QVariantMap properties;
        argument.beginMapEntry();
        argument >> id >> properties;
        argument.endMapEntry();
        ShellWindow window;
        window.title = properties.value(QStringLiteral("title")).toString();
        window.appID = properties.value(QStringLiteral("app-id")).toString();
        window.focused = properties.value(QStringLiteral("has-focus")).toBool();
        window.width = properties.value(QStringLiteral("width")).toInt();
        windows.push_back(window);
    }
    argument.endMap();
    return windows;
}

}  // namespace

std::vector<ShellWindow> shellWindows() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface()->isServiceRegistered(listingName)) {
        bus.registerService(listingName);
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Introspect"),
            QStringLiteral("/org/gnome/Shell/Introspect"),
            QStringLiteral("org.gnome.Shell.Introspect"), QStringLiteral("GetWindows"));
    // The shell learns the name's new owner a moment after it changed.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            return windowsFrom(reply.arguments().at(0).value<QDBusArgument>());
        }
        QTest::qWait(100);
    }
    return {};
}

bool leaveOverview() {
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                       QVariant::fromValue(QDBusVariant(false))});
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() ==
           QDBusMessage::ReplyMessage;
}

namespace {

const QString remoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

QDBusMessage callRemoteDesktop(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(remoteDesktop, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

}  // namespace

RemoteKeyboard::RemoteKeyboard() {
    const QDBusMessage created =
            callRemoteDesktop(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), remoteDesktop,
                              QStringLiteral("CreateSession"));
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
        return;
    }
    const QString path = created.arguments().at(0).value<QDBusObjectPath>().path();
    const QDBusMessage started = callRemoteDesktop(path, remoteDesktop + QStringLiteral(".Session"),
                                                   QStringLiteral("Start"));
    if (started.type() == QDBusMessage::ReplyMessage) {
        session_ = path;
    }
}

RemoteKeyboard::~RemoteKeyboard() {
    if (ready()) {
        callRemoteDesktop(session_, remoteDesktop + QStringLiteral(".Session"),
                          QStringLiteral("Stop"));
    }
}

bool RemoteKeyboard::send(quint32 keysym, bool down) {
    const QDBusMessage sent = callRemoteDesktop(
            session_, remoteDesktop + QStringLiteral(".Session"),
            QStringLiteral("NotifyKeyboardKeysym"), {QVariant::fromValue(keysym), down});
    return sent.type() == QDBusMessage::ReplyMessage;
}

bool RemoteKeyboard::press(quint32 keysym, quint32 modifier) {
    if (!ready()) {
        return false;
    }
    if (modifier && !send(modifier, true)) {
        return false;
    }
    const bool pressed = send(keysym, true) && send(keysym, false);
    return (!modifier || send(modifier, false)) && pressed;
}

WaylandSimulator::WaylandSimulator(const QString& appName, QSize size, int deckCount)
    : process_(waylandEnvironment(),
               {QStringLiteral("--decks"), QString::number(deckCount), QStringLiteral("--app-name"),
                appName, QStringLiteral("--size"),
                QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                QStringLiteral("--empty")},
               20000) {}

WaylandSimulator::~WaylandSimulator() = default;

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace zix::testing
