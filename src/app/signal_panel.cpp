/*
 * The signal members here do nothing: configuration ends at once, changes are ignored, and reading
 * and scope give no value.
 */
#include "app/bridge_app.h"

#include "signal/audible_signal.h"

namespace zix {

QCoro::Task<> BridgeApp::configureSignal() {
    co_return;
}

void BridgeApp::audibleChanged() {}

std::optional<AudibleSignal> BridgeApp::readSignal() {
    return std::nullopt;
}

std::optional<AudibleScope> BridgeApp::signalScope() const {
    return std::nullopt;
}

}  // namespace zix
