#pragma once

namespace zix {

// A rectangle normalised to an image: fractions of its width and height, origin at the
// lower-left corner, y growing upwards. Pixel top = (1 - (y + height)) * image height.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace zix
