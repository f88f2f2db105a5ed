#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

namespace zix {

// Sees every request of the panel's web profile. Service workers are refused: the hosted
// page needs none, and a worker registered by the page's origin would see the
// Authorization header of every wrapped request and outlive reloads and new pairings.
// It also notes which of the page's documents started each frame request, as a download is
// announced only once its answer arrives, maybe after the page left that document.
class PageRequestFilter final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The page's document now (PageHost::navigationsStarted).
    std::function<quint64()> currentDocument;
    // The document that last started a frame request for this address, if one is noted.
    std::optional<quint64> documentThatAsked(const QUrl& address) const;

private:
    struct FrameRequest {
        QUrl address;
        quint64 document = 0;
    };
    static constexpr std::size_t remembered = 64;
    std::deque<FrameRequest> frameRequests_;  // newest last
};

}  // namespace zix
