/*
 * Sends one HEAD request to the page address to learn whether the service answers. The request
 * bypasses the cache and cookies and does not follow redirects, and the coroutine waits for the
 * reply to finish. A transport failure becomes an error value, a reply without an HTTP status
 * becomes an error in the probe domain with code 0, and any status at all is the result.
 */
#include "service/service_probe.h"

#include "service/inbox_client.h"
#include "service/transport_error.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace zix {

namespace {

// The reply is a QObject, so it is handed to deleteLater rather than deleted directly when the
// coroutine leaves by any path.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<Result<int>> probeService(QUrl pageAddress, std::chrono::milliseconds timeout,
                                      QNetworkAccessManager* network) {
    QNetworkRequest request(pageAddress);
    // The transfer timeout aborts the request when no data moves for that long.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Any answer, a redirect included, tells the service is there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager* client = network ? network : &sharedNetworkAccess();
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(client->head(request));
    // The coroutine resumes once the reply has finished, whether it succeeded or failed.
    co_await reply.get();

    if (isTransportFailure(reply->error())) {
        co_return transportError(*reply);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        co_return ErrorValue{serviceProbeDomain, 0, QStringLiteral("Aucune réponse du service.")};
    }
    // Redirects and error statuses such as 404 or 503 still count as results here: the service
    // answered.
    co_return status.toInt();
}

}  // namespace zix
