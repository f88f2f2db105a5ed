#pragma once

#include "service/error_value.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zix {

// What the portal hands over once a window is shared.
struct SharedStream {
    quint32 nodeID = 0;
    QSize size;                      // the stream's size when the portal gave one
    QString restoreToken;            // empty when the portal gave none
    QDBusUnixFileDescriptor remote;  // the PipeWire connection that may see the stream
};

// One session of the ScreenCast portal (org.freedesktop.portal.ScreenCast) for one window:
// CreateSession, SelectSources, Start (the desktop's chooser, unless a restore token still
// names a window), OpenPipeWireRemote. Each portal request answers by a Response signal on
// its own request object, so the steps run one after the other from the event loop.
class ScreenCastSession : public QObject {
    Q_OBJECT

public:
    explicit ScreenCastSession(QDBusConnection bus, QObject* parent = nullptr);
    // Closes the portal session, which ends its stream.
    ~ScreenCastSession() override;

    // Asks for one window with the cursor hidden, remembered by the desktop (persist mode
    // 2). Exactly one of started, cancelled and failed follows.
    void start(const std::optional<QString>& restoreToken);

signals:
    void started(const zix::SharedStream& stream);
    void cancelled();
    void failed(const zix::ErrorValue& error);
    // The desktop ended a started session (the window closed, sharing stopped).
    void closed();

private slots:
    void onResponse(uint code, const QVariantMap& results);
    void onClosed();

private:
    enum class Step { idle, creating, selecting, starting, opening, running, finished };

    // Sends a portal method whose answer comes as a Response on a request object.
    void request(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void listenForResponse(const QString& requestPath);
    void stopListening();
    void selectSources();
    void startSharing();
    void openRemote(SharedStream stream);
    void fail(const ErrorValue& error);
    QString nextToken();

    QDBusConnection bus_;
    Step step_ = Step::idle;
    std::optional<QString> restoreToken_;
    QString sessionPath_;
    QString requestPath_;
    uint portalVersion_ = 0;
    uint cursorModes_ = 0;
    int tokenSerial_ = 0;
};

}  // namespace zix
