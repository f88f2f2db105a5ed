/*
 * Automatic configuration that finishes at once, ignoring force.
 */
#include "app/bridge_app.h"

namespace zix {

QCoro::Task<> BridgeApp::configureAutomatically(bool force) {
    (void)force;
    co_return;
}

}  // namespace zix
