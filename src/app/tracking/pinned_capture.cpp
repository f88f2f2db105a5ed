/*
 * Captures the pinned window in two awaited steps, a window lookup and then the image capture.
 * After each await it first checks that the application object still exists. The rules'
 * stillCurrent checks and the aspect check can end it early. Since the outcome starts as dropped,
 * any early return that sets no outcome reports dropped.
 */
#include "app/tracking/pinned_capture.h"

#include "app/bridge_app.h"

#include <QPointer>

#include <cmath>

namespace zix {

QCoro::Task<PinnedCapture> BridgeApp::capturePinnedWindow(DJWindowIdentity target,
                                                          PinnedCaptureRules rules) {
    const QPointer<BridgeApp> self(this);
    PinnedCapture result;
    using Outcome = PinnedCapture::Outcome;

    const Result<CandidateWindow> window = co_await selectedWindow(target);
    if (!self) {
        co_return result;
    }
    if (!window) {
        result.outcome = Outcome::windowMissing;
        co_return result;
    }
    if (rules.checkAfterLookup && !rules.stillCurrent()) {
        co_return result;
    }
    result.window = window.value();
    if (rules.expectedAspect) {
        const QRectF bounds = result.window.frame;
        const double aspect = bounds.width() / bounds.height();
        // The negated comparison also rejects a NaN aspect from a 0×0 frame; with an expected
        // aspect of 1.6, a 1.75 window differs by 0.15 and ends as shapeChanged.
        if (!(std::abs(aspect - *rules.expectedAspect) < windowShapeTolerance)) {
            result.outcome = Outcome::shapeChanged;
            co_return result;
        }
    }

    // Both clocks are read just before the capture, so they date the image rather than the lookup.
    result.startedAt = platform.now();
    result.startedUptime = platform.uptime();
    Result<QImage> image = co_await capture(result.window);
    if (!self) {
        co_return result;
    }
    if (!image) {
        result.outcome = Outcome::captureFailed;
        co_return result;
    }
    if (rules.checkAfterCapture && !rules.stillCurrent()) {
        co_return result;
    }
    result.image = std::move(image).value();
    result.outcome = Outcome::captured;
    co_return result;
}

}  // namespace zix
