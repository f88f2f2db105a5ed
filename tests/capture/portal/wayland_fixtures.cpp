#include "wayland_fixtures.h"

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
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;  // GLib's microseconds
    const QString data = QStringLiteral(
                                 "<('GNOME', uint32 1, <(int64 %1, int64 %1, [(uint32 0, uint32 2, "
                                 "<(%2, %3)>)])>)>")
                                 .arg(now)
                                 .arg(variantText(desktopEntry + QStringLiteral(".desktop")),
                                      variantText(title));
    const bool stored = callPermissionStore(QStringLiteral("SetValue"),
                                            {QStringLiteral("screencast"), QStringLiteral("true"),
                                             token, data}) &&
                        callPermissionStore(QStringLiteral("SetPermission"),
                                            {QStringLiteral("screencast"), QStringLiteral("true"),
                                             token, QString(), QStringLiteral("['yes']")});
    return stored ? token : QString();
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
