#include "capture/windows/window_capture.h"

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

constexpr double maximumCaptureWidth = 2400;
constexpr double maximumScale = 2;

}  // namespace

QSize captureSize(const QRectF& frame, double devicePixelRatio) {
    if (!(frame.width() > 0) || !(frame.height() > 0) || !std::isfinite(frame.width()) ||
        !std::isfinite(frame.height())) {
        return {};
    }
    // Where points are pixels, more pixels would only be made up by smoothing.
    const double pixelsPerPoint = devicePixelRatio > 1 ? maximumScale : 1;
    const double scale = std::min(maximumCaptureWidth / frame.width(), pixelsPerPoint);
    return {static_cast<int>(std::trunc(frame.width() * scale)),
            static_cast<int>(std::trunc(frame.height() * scale))};
}

Result<QImage> captureWindow(WindowSource& source, const CandidateWindow& window) {
    const QSize size = captureSize(window.frame, source.devicePixelRatio());
    return source.capture(window.windowID, size.width(), size.height());
}

}  // namespace zix
