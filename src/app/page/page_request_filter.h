#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace zix {

// Sees every request of the panel's web profile. Service workers are refused: the hosted
// page needs none, and a worker registered by the page's origin would see the
// Authorization header of every wrapped request and outlive reloads and new pairings.
class PageRequestFilter final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace zix
