/*
 * Runs one ScreenCast portal session as a chain of steps kept in step_. CreateSession,
 * SelectSources and Start each go through request(), whose answer arrives as a Response signal
 * that onResponse turns into the next step. OpenPipeWireRemote answers by a plain reply and ends
 * in started. requestPath_ holds the only Response subscription at a time, and sessionPath_ holds
 * the session's Closed subscription. Every way out sets step_ to finished and emits one of
 * cancelled, failed or closed.
 */
#include "capture/portal/screencast_session.h"

#include "capture/portal/portal_errors.h"
#include "capture/portal/portal_names.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace zix {

namespace {

// Portal constants: source type 2 is a window, cursor mode 1 hides the cursor, and persist mode 2
// keeps the grant until it is revoked.
constexpr uint windowSource = 2;
constexpr uint cursorHidden = 1;
constexpr uint persistUntilRevoked = 2;
// Response codes of org.freedesktop.portal.Request.
constexpr uint responseCancelled = 1;

// The portal's streams: a(ua{sv}), node id and properties.
std::optional<SharedStream> firstStream(const QVariant& streams) {
    // Every element is read up to endArray, even after the first is found, so the argument is
    // walked to its end. Only the first stream is returned. A stream without a "size" (ii)
    // property keeps an invalid QSize.
    if (!streams.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<SharedStream> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        if (first) {
            continue;
        }
        SharedStream stream;
        stream.nodeID = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        if (size.canConvert<QDBusArgument>()) {
            int width = 0;
            int height = 0;
            const QDBusArgument pair = size.value<QDBusArgument>();
            pair.beginStructure();
            pair >> width >> height;
            pair.endStructure();
            stream.size = QSize(width, height);
        }
        first = stream;
    }
    argument.endArray();
    return first;
}

}  // namespace

ScreenCastSession::ScreenCastSession(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

// Stops listening first, so a late Response cannot reach this object. Closed is disconnected
// before Close is sent, so the session's own close does not call onClosed on an object being
// destroyed. Close is sent without waiting for its reply.
ScreenCastSession::~ScreenCastSession() {
    stopListening();
    if (!sessionPath_.isEmpty()) {
        bus_.disconnect(portal::service, sessionPath_, portal::sessionInterface,
                        QStringLiteral("Closed"), this, SLOT(onClosed()));
        bus_.asyncCall(QDBusMessage::createMethodCall(
                portal::service, sessionPath_, portal::sessionInterface, QStringLiteral("Close")));
    }
}

QString ScreenCastSession::nextToken() {
    // Unique among this connection's requests; the random part keeps two sessions of one
    // process apart.
    return QStringLiteral("zix_%1_%2")
            .arg(QRandomGenerator::global()->generate())
            .arg(++tokenSerial_);
}

// Only an idle session starts, so a second call, or one after the session has finished, does
// nothing. The version and cursor modes are read here because selectSources needs them later.
void ScreenCastSession::start(const std::optional<QString>& restoreToken) {
    if (step_ != Step::idle) {
        return;
    }
    restoreToken_ = restoreToken;
    portalVersion_ = portal::screenCastProperty(bus_, QStringLiteral("version"));
    cursorModes_ = portal::screenCastProperty(bus_, QStringLiteral("AvailableCursorModes"));
    const QString sessionToken = nextToken();
    QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken}};
    request(Step::creating, QStringLiteral("CreateSession"), {}, options);
}

void ScreenCastSession::request(Step step, const QString& method, QList<QVariant> arguments,
                                QVariantMap options) {
    // step_ is set before the call goes out, so a Response that arrives early is handled as the
    // answer to this step.
    step_ = step;
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Listen before calling: the answer may come before the call returns.
    listenForResponse(portal::requestPath(bus_, token));
    QDBusMessage call = QDBusMessage::createMethodCall(portal::service, portal::objectPath,
                                                       portal::screenCastInterface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // If the Response already came and moved step_ on, or the session failed, this
                // reply is stale and is dropped.
                if (step_ != step) {
                    return;
                }
                if (reply.isError()) {
                    fail(portalCallError(reply.error()));
                    return;
                }
                // Portals older than handle tokens answer on a path of their own choice.
                const QString path = reply.value().path();
                // When the reply names the predicted path, the subscription made before the call
                // stays. Otherwise the subscription moves to the path the portal chose.
                if (path != requestPath_) {
                    listenForResponse(path);
                }
            });
}

void ScreenCastSession::listenForResponse(const QString& requestPath) {
    // At most one request object is listened to, so the previous subscription is dropped first.
    stopListening();
    requestPath_ = requestPath;
    bus_.connect(portal::service, requestPath_, portal::requestInterface,
                 QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void ScreenCastSession::stopListening() {
    if (!requestPath_.isEmpty()) {
        bus_.disconnect(portal::service, requestPath_, portal::requestInterface,
                        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
        requestPath_.clear();
    }
}

void ScreenCastSession::onResponse(uint code, const QVariantMap& results) {
    stopListening();
    // Response codes: 0 means success, 1 means the user cancelled, and any other code is reported
    // as refused.
    if (code == responseCancelled) {
        step_ = Step::finished;
        emit cancelled();
        return;
    }
    if (code != 0) {
        fail(portalError(PortalError::refused));
        return;
    }
    // The step that the Response answers picks the next call: creating leads to selectSources,
    // selecting to startSharing, and starting to openRemote. Responses in any other step are
    // ignored.
    switch (step_) {
        case Step::creating:
            sessionPath_ = results.value(QStringLiteral("session_handle")).toString();
            if (sessionPath_.isEmpty()) {
                fail(portalError(PortalError::portalFailed));
                return;
            }
            // Closed is watched from the moment the session exists, so a close during any later
            // step reaches onClosed.
            bus_.connect(portal::service, sessionPath_, portal::sessionInterface,
                         QStringLiteral("Closed"), this, SLOT(onClosed()));
            selectSources();
            return;
        case Step::selecting:
            startSharing();
            return;
        case Step::starting: {
            std::optional<SharedStream> stream =
                    firstStream(results.value(QStringLiteral("streams")));
            if (!stream) {
                fail(portalError(PortalError::noStream));
                return;
            }
            // A missing restore_token becomes an empty string.
            stream->restoreToken = results.value(QStringLiteral("restore_token")).toString();
            openRemote(*stream);
            return;
        }
        default:
            return;
    }
}

void ScreenCastSession::selectSources() {
    QVariantMap options{{QStringLiteral("types"), windowSource},
                        {QStringLiteral("multiple"), false}};
    // cursorModes_ is a bit mask, so the hidden mode is asked for only when the portal offers it.
    // With modes 5 (bits 1 and 4), bit 1 is set and the option is added.
    if (cursorModes_ & cursorHidden) {
        options.insert(QStringLiteral("cursor_mode"), cursorHidden);
    }
    // Remembering the choice came with version 4 of the interface.
    if (portalVersion_ >= 4) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        if (restoreToken_) {
            options.insert(QStringLiteral("restore_token"), *restoreToken_);
        }
    }
    // Each call after CreateSession names the session by its object path.
    request(Step::selecting, QStringLiteral("SelectSources"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, options);
}

void ScreenCastSession::startSharing() {
    // The empty string is the parent window identifier, so the chooser is given no parent.
    request(Step::starting, QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {});
}

void ScreenCastSession::openRemote(SharedStream stream) {
    step_ = Step::opening;
    QDBusMessage call = QDBusMessage::createMethodCall(portal::service, portal::objectPath,
                                                       portal::screenCastInterface,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariantMap()});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, stream](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                if (step_ != Step::opening) {
                    return;
                }
                // A reply that holds an invalid descriptor counts as a PipeWire failure rather
                // than a call error.
                if (reply.isError() || !reply.value().isValid()) {
                    fail(reply.isError() ? portalCallError(reply.error())
                                         : portalError(PortalError::pipewireFailed));
                    return;
                }
                stream.remote = reply.value();
                step_ = Step::running;
                emit started(stream);
            });
}

void ScreenCastSession::onClosed() {
    const Step was = step_;
    step_ = Step::finished;
    bus_.disconnect(portal::service, sessionPath_, portal::sessionInterface,
                    QStringLiteral("Closed"), this, SLOT(onClosed()));
    sessionPath_.clear();
    // A close while running ends normally. A close in any earlier step reports refused, for
    // example while the chooser is open. After finished, nothing is emitted, so only one ending
    // signal goes out.
    if (was == Step::running) {
        emit closed();
    } else if (was != Step::finished) {
        emit failed(portalError(PortalError::refused));
    }
}

// Every error path ends here: the Response subscription is dropped and step_ becomes finished, so
// late replies are ignored.
void ScreenCastSession::fail(const ErrorValue& error) {
    stopListening();
    step_ = Step::finished;
    emit failed(error);
}

}  // namespace zix
