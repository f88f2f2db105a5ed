#pragma once

#include "service/error_value.h"

#include <QNetworkReply>

namespace zix {

// Transport failures of Qt's HTTP client pass through with Qt's own domain, code and text.
inline const QString transportErrorDomain = QStringLiteral("QNetworkReply");

// True for failures below HTTP (connection, time-out, TLS, proxy, broken protocol); false
// for no error and for the errors Qt derives from an HTTP status (401, 404, 500, …).
bool isTransportFailure(QNetworkReply::NetworkError error);

// Domain "QNetworkReply", the NetworkError value as code, errorString() as description.
ErrorValue transportError(const QNetworkReply& reply);

}  // namespace zix
