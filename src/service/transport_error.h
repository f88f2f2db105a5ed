#pragma once

#include "service/error_value.h"

#include <QNetworkReply>

namespace zix {

// Transport failures of Qt's HTTP client keep Qt's domain and code; their text is French.
inline const QString transportErrorDomain = QStringLiteral("QNetworkReply");

// True for failures below HTTP (connection, time-out, TLS, proxy, broken protocol); false
// for no error and for the errors Qt derives from an HTTP status (401, 404, 500, …).
bool isTransportFailure(QNetworkReply::NetworkError error);

// What went wrong below HTTP, in the few kinds the DJ can act on.
enum class NetworkFailure {
    timedOut,
    refused,
    hostUnknown,
    tls,
    redirectRefused,
    connectionLost,
    offline,
    proxy,
    other,
};

NetworkFailure networkFailure(QNetworkReply::NetworkError error);
// The web engine's failed loads carry Chromium's network error numbers (negative).
NetworkFailure engineNetworkFailure(int chromiumErrorCode);
// A short French description, lower case, to follow "Connexion impossible … (" or a colon.
// It says what went wrong only: the sentence around it says what to do.
QString networkFailureText(NetworkFailure failure);

// Domain "QNetworkReply", the NetworkError value as code, a French description (Qt's own
// text is English and names internals).
ErrorValue transportError(const QNetworkReply& reply);

}  // namespace zix
