#include "wayland_fixtures.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>

namespace zix::testing {

namespace {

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

WaylandSimulator::WaylandSimulator(const QString& appName, QSize size, int deckCount) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(ZIX_DECK_SIMULATOR),
                   {QStringLiteral("--decks"), QString::number(deckCount),
                    QStringLiteral("--app-name"), appName, QStringLiteral("--size"),
                    QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                    QStringLiteral("--empty")});
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        while (process_.canReadLine()) {
            if (process_.readLine().trimmed() == "ready") {
                ready_ = true;
                return;
            }
        }
    }
}

WaylandSimulator::~WaylandSimulator() {
    close();
}

bool WaylandSimulator::command(const QByteArray& json, const QByteArray& name) {
    if (process_.state() != QProcess::Running) {
        return false;
    }
    process_.write(json + '\n');
    process_.waitForBytesWritten(1000);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        while (process_.canReadLine()) {
            if (process_.readLine().trimmed() == "ok " + name) {
                return true;
            }
        }
        process_.waitForReadyRead(50);
    }
    return false;
}

void WaylandSimulator::close() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace zix::testing
