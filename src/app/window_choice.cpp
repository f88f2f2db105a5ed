#include "app/bridge_app.h"

#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "capture/windows/window_source.h"

namespace zix {

QCoro::Task<Result<std::vector<CandidateWindow>>> BridgeApp::matchingWindows(
        DJSoftware forSoftware) {
    co_return zix::matchingWindows(*platform.windows, forSoftware);
}

QCoro::Task<> BridgeApp::autoChooseWindow() {
    co_return;
}

QCoro::Task<> BridgeApp::chooseWindow() {
    co_return;
}

void BridgeApp::activateWindow(const CandidateWindow& window) {
    (void)window;
}

QCoro::Task<Result<CandidateWindow>> BridgeApp::selectedWindow(DJWindowIdentity target) {
    co_return zix::selectedWindow(*platform.windows, target, selectedProcessStarted);
}

QCoro::Task<Result<QImage>> BridgeApp::capture(CandidateWindow window) {
    co_return captureWindow(*platform.windows, window);
}

bool BridgeApp::screenPermission() {
    return platform.windows->accessGranted();
}

}  // namespace zix
