/*
 * Refuses every service-worker request and keeps a short record of main- and sub-frame requests,
 * each paired with the document number that currentDocument gave when the request started, so that
 * a later answer can be traced back to the document that asked for it.
 */
#include "app/page/page_request_filter.h"

namespace zix {

void PageRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // Without its script a registration fails and no worker ever exists.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
        info.block(true);
        return;
    }
    const auto type = info.resourceType();
    // Frame requests are noted only once currentDocument is set; past 64 entries the oldest is
    // dropped from the front.
    if (currentDocument && (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
                            type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)) {
        frameRequests_.push_back({info.requestUrl(), currentDocument()});
        if (frameRequests_.size() > remembered) {
            frameRequests_.pop_front();
        }
    }
}

std::optional<quint64> PageRequestFilter::documentThatAsked(const QUrl& address) const {
    // Searched newest first, so if an address was asked for twice, the later document is the one
    // returned.
    for (auto each = frameRequests_.rbegin(); each != frameRequests_.rend(); ++each) {
        if (each->address == address) {
            return each->document;
        }
    }
    return std::nullopt;
}

}  // namespace zix
