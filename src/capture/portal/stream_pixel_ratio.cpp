/*
 * Turns a screen cast's pixel and point widths into a pixels-per-point ratio, snapped to 1/120 and
 * held at 1 or above.
 */
#include "capture/portal/stream_pixel_ratio.h"

#include <cmath>

namespace zix {

namespace {

constexpr double fractionalScaleStep = 120;

}  // namespace

double streamPixelRatio(QSize streamPixels, QSize streamPoints) {
    if (streamPixels.isEmpty() || streamPoints.isEmpty()) {
        return 1;
    }
    const double ratio = double(streamPixels.width()) / double(streamPoints.width());
    // Example: 2880 pixels over 1920 points gives 1.5, times 120 is 180, rounded and divided back
    // gives 1.5.
    const double rounded = std::round(ratio * fractionalScaleStep) / fractionalScaleStep;
    return std::isfinite(rounded) && rounded > 1 ? rounded : 1;
}

}  // namespace zix
