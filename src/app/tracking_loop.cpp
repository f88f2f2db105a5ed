#include "app/bridge_app.h"

namespace zix {

// One cycle of the tracking loop, started by the 1.2 s timer only.
QCoro::Task<> BridgeApp::tick() {
    co_return;
}

void BridgeApp::toggleDetection() {}

}  // namespace zix
