/*
 * Sound check operations that do nothing: the toggle finishes at once.
 */
#include "app/bridge_app.h"

namespace zix {

QCoro::Task<> BridgeApp::toggleAudioMonitor() {
    co_return;
}

void BridgeApp::installAudioCallbacks() {}

}  // namespace zix
