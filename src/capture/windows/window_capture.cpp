#include "capture/windows/window_capture.h"

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

constexpr double maximumCaptureWidth = 2400;
constexpr double maximumScale = 2;
constexpr double roundingAllowance = 1e-6;

}  // namespace

QSize captureSize(const QRectF& frame, double devicePixelRatio) {
    if (!(frame.width() > 0) || !(frame.height() > 0) || !std::isfinite(frame.width()) ||
        !std::isfinite(frame.height())) {
        return {};
    }
    // The screen's own pixels, never more: where points are pixels (or a point is 1.25 or
    // 1.5 pixels) more would only be made up by smoothing.
    const double pixelsPerPoint = std::clamp(devicePixelRatio, 1.0, maximumScale);
    const double scale = std::min(maximumCaptureWidth / frame.width(), pixelsPerPoint);
    // A frame given in points at a fractional ratio multiplies back to whole pixels only up
    // to rounding: a hair below a whole pixel is that pixel.
    const auto wholePixels = [](double pixels) {
        return static_cast<int>(std::trunc(pixels + roundingAllowance));
    };
    return {wholePixels(frame.width() * scale), wholePixels(frame.height() * scale)};
}

Result<QImage> captureWindow(WindowSource& source, const CandidateWindow& window) {
    const QSize size = captureSize(window.frame, source.devicePixelRatio());
    return source.capture(window.windowID, size.width(), size.height());
}

}  // namespace zix
