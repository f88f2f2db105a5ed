/*
 * Decides whether a text box sits on amber indicator colour: the box is turned into pixels, grown
 * by the margin on every side, cropped and converted to RGBA, and the share of pixels that pass
 * the colour rule must exceed the minimum.
 */
#include "capture/reading/master_indicator.h"

#include "capture/reading/pixel_rect.h"

namespace zix {

namespace {

constexpr double kMargin = 3;
constexpr double kMinShare = 0.12;

bool indicatorColour(const uchar* rgba) {
    const double red = rgba[0] / 255.0;
    const double green = rgba[1] / 255.0;
    const double blue = rgba[2] / 255.0;
    // A pixel counts only when red is high, blue low and red exceeds blue by more than 0.3; e.g.
    // (230, 150, 40) scales to 0.90, 0.59, 0.16 and counts.
    return red > 0.65 && green > 0.35 && blue < 0.45 && red > blue + 0.3;
}

}  // namespace

bool activeMasterColor(const QImage& image, const Rect& box) {
    const PixelBox text = PixelBox::fromNormalised(box, image.width(), image.height());
    const auto pixels = coveredPixels(text.left - kMargin, text.top - kMargin,
                                      box.width * image.width() + 2 * kMargin,
                                      box.height * image.height() + 2 * kMargin, image.size());
    if (!pixels || image.isNull()) {
        return false;
    }
    // Premultiplied RGBA8888 stores four bytes per pixel in R, G, B, A order, which the 4 * x
    // offsets below rely on.
    const QImage crop = image.copy(*pixels).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (crop.isNull() || crop.width() * crop.height() == 0) {
        return false;
    }
    long long count = 0;
    for (int y = 0; y < crop.height(); ++y) {
        const uchar* row = crop.constScanLine(y);
        for (int x = 0; x < crop.width(); ++x) {
            count += indicatorColour(row + 4 * x) ? 1 : 0;
        }
    }
    const double share = static_cast<double>(count) /
                         (static_cast<double>(crop.width()) * static_cast<double>(crop.height()));
    return share > kMinShare;
}

}  // namespace zix
