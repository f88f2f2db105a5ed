#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

namespace zix {

// The 32-bit pixel layouts a screen cast stream may carry, named by their byte order in
// memory.
enum class PixelLayout { bgrx, bgra, rgbx, rgba };

// One frame of a screen cast as it came, cut to the window: `size.height()` rows of
// `stride` bytes.
struct RawFrame {
    QByteArray pixels;
    QSize size;
    qsizetype stride = 0;
    PixelLayout layout = PixelLayout::bgrx;
    QSize streamSize;  // the whole buffer it was cut from, in pixels
};

// Where the window lies in a frame of `bufferSize`: the crop region the stream attached,
// inside the frame; the whole frame when there is no usable region.
QRect windowArea(QSize bufferSize, std::optional<QRect> crop);

// Copies `area` out of a mapped buffer of `dataSize` bytes whose rows are `stride` bytes
// apart, into `into` (its memory is reused when large enough). False, with `into` left as
// it was, when the buffer does not hold the area.
bool copyArea(const uchar* data, qsizetype dataSize, qsizetype stride, QRect area,
              PixelLayout layout, RawFrame& into);

// The frame as an image: Format_RGB32 for layouts without alpha (the padding byte made
// opaque), Format_ARGB32 for the others (their alpha is premultiplied). A null image when
// the frame is empty or shorter than its size says.
QImage frameImage(const RawFrame& frame);

}  // namespace zix
