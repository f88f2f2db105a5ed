/*
 * Converts rectangles between the normalised form (lower-left origin, fractions of the image) and
 * pixel boxes (top-left origin), and measures pixel boxes for layout: gaps between them, their
 * union, whether they overlap, and whether two lines share a row. Every measure besides the two
 * conversions works on pixel boxes only.
 */
#include "core/pixel_box.h"

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// Share of the shorter box's height that two boxes must overlap vertically to share a row.
constexpr double kRowOverlap = 0.5;

// When the two spans overlap, both differences are negative and the result is 0; otherwise exactly
// one is positive. For example, [0, 10] and [14, 20] give max(0, 4, -20) = 4.
double gapBetween(double firstStart, double firstEnd, double secondStart, double secondEnd) {
    return std::max({0.0, secondStart - firstEnd, firstStart - secondEnd});
}

}  // namespace

// Example: y = 0.1 and height = 0.2 on a 100 px high image give top = 70 and bottom = 90.
PixelBox PixelBox::fromNormalised(const Rect& rect, double imageWidth, double imageHeight) {
    // The only place where the lower-left origin turns into the top-left one.
    return {rect.x * imageWidth, (1 - (rect.y + rect.height)) * imageHeight,
            (rect.x + rect.width) * imageWidth, (1 - rect.y) * imageHeight};
}

// Inverts fromNormalised: a bottom of 90 on a 100 px image gives y = 1 - 0.9 = 0.1.
Rect PixelBox::normalised(double imageWidth, double imageHeight) const {
    return Rect{left / imageWidth, 1 - bottom / imageHeight, width() / imageWidth,
                height() / imageHeight};
}

bool PixelBox::isFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
           std::isfinite(bottom) && std::isfinite(width()) && std::isfinite(height());
}

PixelBox PixelBox::united(const PixelBox& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

// The comparisons are strict, so boxes that only touch along an edge do not intersect.
bool PixelBox::intersects(const PixelBox& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
}

double horizontalGap(const PixelBox& a, const PixelBox& b) {
    return gapBetween(a.left, a.right, b.left, b.right);
}

double verticalGap(const PixelBox& a, const PixelBox& b) {
    return gapBetween(a.top, a.bottom, b.top, b.bottom);
}

// The overlap is negative when the boxes are apart. With heights 10 and 20 and an overlap of 5,
// the test 5 >= 0.5 * 10 holds. A zero-height box makes the threshold 0, so any touch counts.
bool sameRow(const PixelBox& a, const PixelBox& b) {
    const double overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return overlap >= kRowOverlap * std::min(a.height(), b.height());
}

}  // namespace zix
