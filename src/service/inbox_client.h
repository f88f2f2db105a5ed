#pragma once

#include "service/error_value.h"
#include "service/guest_request.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <vector>

class QNetworkAccessManager;

namespace zix {

inline const QString inboxErrorDomain = QStringLiteral("ZIXInbox");
inline const QString inboxPath = QStringLiteral("/api/live-sidekar-inbox");
constexpr std::chrono::milliseconds inboxTimeout{15000};
// Longest answer body read, in bytes. A full inbox (500 requests at the preview's longest
// texts, in multi-byte letters) stays under it; a longer answer is refused unread, so a
// service cannot make the panel hold or decode megabytes.
constexpr qint64 inboxAnswerLimit = 1 << 20;

enum InboxErrorCode : int {
    inboxAddressRefused = 1,
    inboxNoResponse = 2,
    // Any other code is the HTTP status the service answered.
};

// The inbox endpoint on the origin of the page address: HTTPS, or plain HTTP on
// "localhost" or "127.0.0.1"; no credentials; the page's path and query are dropped.
Result<QUrl> inboxEndpoint(const QUrl& origin);

// The one HTTP client of the process, owned by the QCoreApplication (main thread only).
QNetworkAccessManager& sharedNetworkAccess();

// Client of the event's guest-request inbox. Create a fresh one for every call with the
// page address and token of that moment; each call keeps its own copies, so the client
// may go away while a call runs. Calls never retry.
class InboxClient {
public:
    // `timeout` and `network` are for tests; by default 15 s and the shared client.
    InboxClient(QUrl origin, QString token, std::chrono::milliseconds timeout = inboxTimeout,
                QNetworkAccessManager* network = nullptr);

    // GET: the requests of the event, in the service's order.
    QCoro::Task<Result<std::vector<SidekarGuestRequest>>> list() const;
    // PATCH: moves `request` (as last listed) to `status`.
    QCoro::Task<Result<void>> change(const SidekarGuestRequest& request,
                                     const QString& status) const;

private:
    QUrl origin_;
    QString token_;
    std::chrono::milliseconds timeout_;
    QNetworkAccessManager* network_;
};

}  // namespace zix
