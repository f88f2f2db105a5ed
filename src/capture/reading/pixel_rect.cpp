#include "capture/reading/pixel_rect.h"

#include <algorithm>
#include <cmath>

namespace zix {

std::optional<QRect> coveredPixels(double x, double y, double width, double height,
                                   QSize imageSize) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
        width <= 0 || height <= 0 || imageSize.isEmpty()) {
        return std::nullopt;
    }
    // Clip before rounding, so that huge values never reach an integer.
    const double left = std::max(x, 0.0);
    const double top = std::max(y, 0.0);
    const double right = std::min(x + width, static_cast<double>(imageSize.width()));
    const double bottom = std::min(y + height, static_cast<double>(imageSize.height()));
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    const int pixelLeft = static_cast<int>(std::floor(left));
    const int pixelTop = static_cast<int>(std::floor(top));
    const int pixelRight = static_cast<int>(std::ceil(right));
    const int pixelBottom = static_cast<int>(std::ceil(bottom));
    return QRect(pixelLeft, pixelTop, pixelRight - pixelLeft, pixelBottom - pixelTop);
}

std::optional<QRect> coveredPixels(const PixelBox& box, QSize imageSize) {
    return coveredPixels(box.left, box.top, box.width(), box.height(), imageSize);
}

std::optional<QRect> coveredPixels(const Rect& normalised, QSize imageSize) {
    const double width = imageSize.width();
    const double height = imageSize.height();
    // Sized from the rectangle's own width and height, not from the difference of its
    // edges, so that a region of 0.3 covers 30 rows of 100, not 31.
    const PixelBox box = PixelBox::fromNormalised(normalised, width, height);
    return coveredPixels(box.left, box.top, normalised.width * width, normalised.height * height,
                         imageSize);
}

}  // namespace zix
