#include "service/transport_error.h"

namespace zix {

bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Qt numbers network errors 1-99, proxy errors 100-199, content errors (from HTTP
    // statuses) 200-299, protocol errors 300-399 and server errors (5xx) 400-499.
    const int code = error;
    return (code >= 1 && code <= 199) || (code >= 300 && code <= 399);
}

ErrorValue transportError(const QNetworkReply& reply) {
    return {transportErrorDomain, static_cast<int>(reply.error()), reply.errorString()};
}

}  // namespace zix
