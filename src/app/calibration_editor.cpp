/*
 * Both BridgeApp coroutines here finish on their first run without doing any work.
 */
#include "app/bridge_app.h"

namespace zix {

QCoro::Task<> BridgeApp::calibrate() {
    co_return;
}

QCoro::Task<> BridgeApp::testZones() {
    co_return;
}

}  // namespace zix
