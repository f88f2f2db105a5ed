/*
 * Talks to the inbox service through QNetworkAccessManager with QCoro coroutines.
 * InboxClient::list and change copy their settings into free coroutines. Each coroutine checks the
 * origin with inboxEndpoint, builds an authorised request with inboxRequest and awaits exchange.
 * exchange sends the request, keeps at most inboxAnswerLimit bytes of the answer through
 * takeBodyWithinLimit, and maps transport, status and size outcomes to a Result. list then decodes
 * the body with decodeInboxPayload, while change sends statusChangeBody and ignores the body of a
 * 2xx answer. Without a given manager, one shared manager parented to the application is used.
 */
#include "service/inbox_client.h"

#include "service/transport_error.h"
#include "service/url_parts.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace zix {

namespace {

// Lets a unique_ptr own a reply while deferring its deletion to the event loop instead of deleting
// it on the spot.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The token goes out as "Bearer " plus its UTF-8 bytes. Cache loading and saving are both turned
// off, so every list comes from the network and no authorised answer is stored.
QNetworkRequest inboxRequest(const QUrl& endpoint, const QString& token,
                             std::chrono::milliseconds timeout) {
    QNetworkRequest request(endpoint);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Aborts when nothing moves for this long, like an idle time-out.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The token must not follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

// The answer's body, taken as it arrives.
struct CappedBody {
    QByteArray bytes;
    bool tooLong = false;
};

// Piece by piece: the transport reads no further from the socket until a piece is taken.
constexpr qint64 answerPieceBytes = 64 * 1024;

// Takes the body as it arrives and stops the reply once it is known to pass the limit
// (announced length, or bytes received): no more than the limit and a piece is ever held.
std::shared_ptr<CappedBody> takeBodyWithinLimit(QNetworkReply* reply) {
    // Bounds Qt's own buffer to one piece, so unread data cannot pile up beyond the limit inside
    // the reply.
    reply->setReadBufferSize(answerPieceBytes);
    auto body = std::make_shared<CappedBody>();
    // Clears what was held, so an oversized answer keeps no bytes. The flag makes later pieces and
    // headers be ignored, and it prevents a second abort.
    const auto refuse = [reply, body] {
        body->tooLong = true;
        body->bytes.clear();
        // Once the transport has finished handing this piece over.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body, refuse] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // Uses the announced Content-Length, so an answer announcing more than the limit is
        // refused before any body byte is taken.
        if (!body->tooLong && announced.isValid() && announced.toLongLong() > inboxAnswerLimit) {
            refuse();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refuse] {
        if (body->tooLong) {
            return;
        }
        body->bytes += reply->readAll();
        // Catches answers without a length, or with a false one, as soon as the received total
        // passes the limit.
        if (body->bytes.size() > inboxAnswerLimit) {
            refuse();
        }
    });
    return body;
}

enum class AnswerBody { used, ignored };

// Sends the request and turns the answer into the body of a 2xx response or a failure.
QCoro::Task<Result<QByteArray>> exchange(QNetworkAccessManager* network, QNetworkRequest request,
                                         QByteArray verb, QByteArray body, AnswerBody use) {
    // GET goes through get(), which sends no body; any other verb goes through sendCustomRequest
    // with the body.
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(
            verb == "GET" ? network->get(request)
                          : network->sendCustomRequest(request, verb, body));
    const std::shared_ptr<CappedBody> answer = takeBodyWithinLimit(reply.get());
    // Resumes once the reply has finished. Bytes still unread, at most one piece, are then taken
    // and counted against the limit as well.
    co_await reply.get();
    if (!answer->tooLong) {
        answer->bytes += reply->readAll();
        answer->tooLong = answer->bytes.size() > inboxAnswerLimit;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Skipped for an oversized answer, whose reply this code aborted itself; that answer is judged
    // by its status below.
    if (!answer->tooLong && isTransportFailure(reply->error())) {
        co_return transportError(*reply);
    }
    // No HTTP status means no response arrived at all.
    if (!status.isValid()) {
        co_return ErrorValue{inboxErrorDomain, inboxNoResponse,
                             QStringLiteral("Aucune réponse de ZIX RAVERER.")};
    }
    const int code = status.toInt();
    // An oversized 2xx answer is an empty success for change. For list it is a JSON error, e.g.
    // "plus de 64 Ko" for a 64 KiB limit. An oversized non-2xx answer gets the generic HTTP error
    // text without its body being read.
    if (answer->tooLong) {
        // Refused unread, like a body that does not decode.
        if (code >= 200 && code <= 299) {
            if (use == AnswerBody::ignored) {
                co_return QByteArray();
            }
            co_return ErrorValue{jsonErrorDomain, jsonUnreadable,
                                 QStringLiteral("Réponse illisible de ZIX RAVERER (plus de %1 "
                                                "Ko).")
                                         .arg(inboxAnswerLimit / 1024)};
        }
        co_return ErrorValue{inboxErrorDomain, code,
                             QStringLiteral("Erreur HTTP %1.").arg(QString::number(code))};
    }
    if (code >= 200 && code <= 299) {
        co_return std::move(answer->bytes);
    }
    // A non-2xx answer shows the service's own message when its body carries one, otherwise a text
    // such as "Erreur HTTP 404.".
    if (std::optional<InboxFailure> failure = decodeInboxFailure(answer->bytes)) {
        co_return ErrorValue{inboxErrorDomain, code, failure->error};
    }
    co_return ErrorValue{inboxErrorDomain, code,
                         QStringLiteral("Erreur HTTP %1.").arg(QString::number(code))};
}

QCoro::Task<Result<std::vector<SidekarGuestRequest>>> listRequests(
        QNetworkAccessManager* network, QUrl origin, QString token,
        std::chrono::milliseconds timeout) {
    // The origin is checked before anything is sent, so a refused address never receives the
    // token.
    const Result<QUrl> endpoint = inboxEndpoint(origin);
    if (!endpoint) {
        co_return endpoint.error();
    }
    const Result<QByteArray> body = co_await exchange(
            network, inboxRequest(endpoint.value(), token, timeout), "GET", {}, AnswerBody::used);
    if (!body) {
        co_return body.error();
    }
    Result<InboxPayload> payload = decodeInboxPayload(body.value());
    if (!payload) {
        co_return payload.error();
    }
    co_return std::move(payload.value().requests);
}

QCoro::Task<Result<void>> changeRequest(QNetworkAccessManager* network, QUrl origin, QString token,
                                        std::chrono::milliseconds timeout,
                                        SidekarGuestRequest guestRequest, QString status) {
    const Result<QUrl> endpoint = inboxEndpoint(origin);
    if (!endpoint) {
        co_return endpoint.error();
    }
    QNetworkRequest request = inboxRequest(endpoint.value(), token, timeout);
    request.setRawHeader("Content-Type", "application/json");
    const Result<QByteArray> body = co_await exchange(
            network, request, "PATCH", statusChangeBody(guestRequest, status), AnswerBody::ignored);
    if (!body) {
        co_return body.error();
    }
    co_return Result<void>();
}

}  // namespace

Result<QUrl> inboxEndpoint(const QUrl& origin) {
    const ErrorValue refused{inboxErrorDomain, inboxAddressRefused,
                             QStringLiteral("Adresse ZIX RAVERER invalide.")};
    const QString scheme = origin.scheme();
    const QString host = origin.host();
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) {
        return refused;
    }
    if (host.isEmpty() || hasUserName(origin) || hasPassword(origin)) {
        return refused;
    }
    const QUrl endpoint = origin.resolved(QUrl(inboxPath));
    // resolved() keeps the reference's own (empty) query and fragment.
    if (!endpoint.isValid() || endpoint.path() != inboxPath || endpoint.hasQuery() ||
        endpoint.hasFragment()) {
        return refused;
    }
    return endpoint;
}

// Created on first use and parented to the application object, so it is deleted along with that
// object rather than at static destruction.
QNetworkAccessManager& sharedNetworkAccess() {
    static QNetworkAccessManager* const network =
            new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

// A null network means the shared manager is used at each call.
InboxClient::InboxClient(QUrl origin, QString token, std::chrono::milliseconds timeout,
                         QNetworkAccessManager* network)
    : origin_(std::move(origin)), token_(std::move(token)), timeout_(timeout), network_(network) {}

QCoro::Task<Result<std::vector<SidekarGuestRequest>>> InboxClient::list() const {
    // The coroutine gets copies: this client may be gone before the answer arrives.
    return listRequests(network_ ? network_ : &sharedNetworkAccess(), origin_, token_, timeout_);
}

// Like list, it passes copies of the settings, and changeRequest takes the request and status by
// value.
QCoro::Task<Result<void>> InboxClient::change(const SidekarGuestRequest& request,
                                              const QString& status) const {
    return changeRequest(network_ ? network_ : &sharedNetworkAccess(), origin_, token_, timeout_,
                         request, status);
}

}  // namespace zix
