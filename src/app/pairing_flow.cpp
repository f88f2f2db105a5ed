/*
 * A coroutine that completes at once, with no other effect.
 */
#include "app/bridge_app.h"

namespace zix {

QCoro::Task<> BridgeApp::pairEvent() {
    co_return;
}

}  // namespace zix
