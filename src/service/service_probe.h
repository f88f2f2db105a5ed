#pragma once

#include "service/error_value.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace zix {

inline const QString serviceProbeDomain = QStringLiteral("ZIXServiceProbe");

// Asks the page address for its headers only (HEAD, no token, no cookie, redirects not
// followed) to learn whether the service answers. The HTTP status it answered with, or the
// transport failure (transport_error.h). `network` is for tests; by default the shared client.
QCoro::Task<Result<int>> probeService(QUrl pageAddress, std::chrono::milliseconds timeout,
                                      QNetworkAccessManager* network = nullptr);

}  // namespace zix
