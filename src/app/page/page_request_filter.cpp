#include "app/page/page_request_filter.h"

namespace zix {

void PageRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // Without its script a registration fails and no worker ever exists.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
        info.block(true);
    }
}

}  // namespace zix
