#include "app/bridge_app.h"

namespace zix {

void BridgeApp::dispatchStatus(const DetectionResult& result, std::optional<qint64> observedAt) {
    (void)result;
    (void)observedAt;
}

}  // namespace zix
