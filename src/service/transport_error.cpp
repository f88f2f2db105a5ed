/*
 * Sorts failures of Qt's HTTP client and of the web engine into one small set of NetworkFailure
 * kinds, and turns a kind into short French text. isTransportFailure uses Qt's error numbering to
 * tell whether a reply failed below HTTP. networkFailure and engineNetworkFailure map a Qt or a
 * Chromium code to a kind, and networkFailureText words that kind. transportError chains
 * networkFailure and networkFailureText for a failed reply and packs the text, Qt's domain and the
 * raw code into an ErrorValue.
 */
#include "service/transport_error.h"

namespace zix {

// NoError is 0 and lies outside both ranges. The 200s and 400s are left out because they mirror an
// HTTP answer, so a 404 reply (ContentNotFoundError, in the 200s) gives false while
// ConnectionRefusedError (1) gives true.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Qt numbers network errors 1-99, proxy errors 100-199, content errors (from HTTP
    // statuses) 200-299, protocol errors 300-399 and server errors (5xx) 400-499.
    const int code = error;
    return (code >= 1 && code <= 199) || (code >= 300 && code <= 399);
}

NetworkFailure networkFailure(QNetworkReply::NetworkError error) {
    // Named errors are matched first; only what the switch leaves over reaches the range check
    // below.
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return NetworkFailure::refused;
        case QNetworkReply::RemoteHostClosedError:
            return NetworkFailure::connectionLost;
        case QNetworkReply::HostNotFoundError:
            return NetworkFailure::hostUnknown;
        case QNetworkReply::TimeoutError:
        // The clients' transfer time-out aborts the request this way; they cancel nothing
        // else.
        case QNetworkReply::OperationCanceledError:
            return NetworkFailure::timedOut;
        case QNetworkReply::SslHandshakeFailedError:
            return NetworkFailure::tls;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return NetworkFailure::offline;
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return NetworkFailure::redirectRefused;
        default:
            break;
    }
    const int code = error;
    // Any proxy error not named above, such as a proxy's demand for authentication, lands here.
    // Every other unlisted code, HTTP-derived ones included, becomes other.
    if (code >= 100 && code <= 199) {
        return NetworkFailure::proxy;
    }
    return NetworkFailure::other;
}

NetworkFailure engineNetworkFailure(int chromiumErrorCode) {
    // Chromium's net_error_list: -1xx connection, -2xx certificates, -3xx HTTP.
    switch (chromiumErrorCode) {
        case -7:    // TIMED_OUT
        case -118:  // CONNECTION_TIMED_OUT
            return NetworkFailure::timedOut;
        case -102:  // CONNECTION_REFUSED
            return NetworkFailure::refused;
        case -105:  // NAME_NOT_RESOLVED
        case -137:  // NAME_RESOLUTION_FAILED
            return NetworkFailure::hostUnknown;
        case -100:  // CONNECTION_CLOSED
        case -101:  // CONNECTION_RESET
        case -103:  // CONNECTION_ABORTED
        case -104:  // CONNECTION_FAILED
        case -324:  // EMPTY_RESPONSE
            return NetworkFailure::connectionLost;
        case -21:   // NETWORK_CHANGED
        case -106:  // INTERNET_DISCONNECTED
        case -109:  // ADDRESS_UNREACHABLE
            return NetworkFailure::offline;
        case -107:  // SSL_PROTOCOL_ERROR
        case -113:  // SSL_VERSION_OR_CIPHER_MISMATCH
        case -501:  // INSECURE_RESPONSE
            return NetworkFailure::tls;
        case -310:  // TOO_MANY_REDIRECTS
        case -311:  // UNSAFE_REDIRECT
            return NetworkFailure::redirectRefused;
        case -111:  // TUNNEL_CONNECTION_FAILED
        case -130:  // PROXY_CONNECTION_FAILED
            return NetworkFailure::proxy;
        default:
            break;
    }
    // Certificate errors not listed above (the -2xx block) count as TLS, so -200 gives tls. -501
    // lies outside the block, which is why it is listed explicitly.
    if (chromiumErrorCode <= -200 && chromiumErrorCode >= -299) {
        return NetworkFailure::tls;
    }
    return NetworkFailure::other;
}

QString networkFailureText(NetworkFailure failure) {
    // With no default, a new enumerator without a case can draw a compiler warning. other, and any
    // value outside the enum, fall through to the generic text.
    switch (failure) {
        case NetworkFailure::timedOut:
            return QStringLiteral("délai dépassé, le service ne répond pas");
        case NetworkFailure::refused:
            return QStringLiteral("connexion refusée, le service est arrêté ou injoignable");
        case NetworkFailure::hostUnknown:
            return QStringLiteral("adresse introuvable");
        case NetworkFailure::tls:
            return QStringLiteral("connexion sécurisée refusée (certificat ou TLS)");
        case NetworkFailure::redirectRefused:
            return QStringLiteral("redirection vers une autre adresse refusée");
        case NetworkFailure::connectionLost:
            return QStringLiteral("connexion interrompue");
        case NetworkFailure::offline:
            return QStringLiteral("réseau indisponible");
        case NetworkFailure::proxy:
            return QStringLiteral("proxy injoignable ou refusé");
        case NetworkFailure::other:
            break;
    }
    return QStringLiteral("erreur réseau");
}

ErrorValue transportError(const QNetworkReply& reply) {
    // Example: HostNotFoundError maps to hostUnknown, whose text "adresse introuvable" becomes
    // "Adresse introuvable.". The code stays the Qt enum value, not the NetworkFailure.
    const QString text = networkFailureText(networkFailure(reply.error()));
    // Sentence case, as every other description of the clients.
    return {transportErrorDomain, static_cast<int>(reply.error()),
            text.left(1).toUpper() + text.mid(1) + QLatin1Char('.')};
}

}  // namespace zix
