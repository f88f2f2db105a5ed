#pragma once

#include "core/rect.h"

namespace zix {

// A box in an image's pixels: origin at the top-left corner, y growing downwards. Layout
// rules measure in it, since gaps and line heights are pixels whatever the image's shape.
struct PixelBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    // The pixels of a rectangle normalised to an image of this size.
    static PixelBox fromNormalised(const Rect& rect, double imageWidth, double imageHeight);
    // This box as a fraction of an image of this size (origin lower-left, y upwards).
    Rect normalised(double imageWidth, double imageHeight) const;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double centreX() const { return (left + right) / 2; }
    double centreY() const { return (top + bottom) / 2; }
    // Every edge a finite number: a broken reading's box is not.
    bool isFinite() const;
    PixelBox united(const PixelBox& other) const;
    bool intersects(const PixelBox& other) const;

    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// The empty space between two boxes across (or down) the image; 0 when they overlap there.
double horizontalGap(const PixelBox& a, const PixelBox& b);
double verticalGap(const PixelBox& a, const PixelBox& b);

// Two lines share a row when they overlap vertically by at least half the lower one.
bool sameRow(const PixelBox& a, const PixelBox& b);

}  // namespace zix
