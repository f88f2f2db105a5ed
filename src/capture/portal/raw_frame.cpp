#include "capture/portal/raw_frame.h"

#include <cstring>

namespace zix {

namespace {

constexpr int bytesPerPixel = 4;

bool hasAlpha(PixelLayout layout) {
    return layout == PixelLayout::bgra || layout == PixelLayout::rgba;
}

// How the layout reads as a QImage format: BGRx/BGRA are Qt's native 0xAARRGGBB words on a
// little-endian machine, RGBx/RGBA its byte-ordered formats.
QImage::Format qtFormat(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::bgrx:
            return QImage::Format_RGB32;
        case PixelLayout::bgra:
            return QImage::Format_ARGB32_Premultiplied;
        case PixelLayout::rgbx:
            return QImage::Format_RGBX8888;
        case PixelLayout::rgba:
            return QImage::Format_RGBA8888_Premultiplied;
    }
    return QImage::Format_Invalid;
}

// One pass for the usual layout: copy each pixel with its padding byte made opaque, as Qt
// expects of Format_RGB32.
QImage opaqueNativeImage(const RawFrame& frame) {
    QImage image(frame.size, QImage::Format_RGB32);
    for (int y = 0; y < frame.size.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(frame.pixels.constData() +
                                                          qsizetype(y) * frame.stride);
        auto* out = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < frame.size.width(); ++x) {
            out[x] = in[x] | 0xff000000u;
        }
    }
    return image;
}

}  // namespace

QRect windowArea(QSize bufferSize, std::optional<QRect> crop) {
    const QRect whole(QPoint(0, 0), bufferSize);
    if (!crop || crop->isEmpty()) {
        return whole;
    }
    const QRect inside = crop->intersected(whole);
    return inside.isEmpty() ? whole : inside;
}

bool copyArea(const uchar* data, qsizetype dataSize, qsizetype stride, QRect area,
              PixelLayout layout, RawFrame& into) {
    if (!data || area.isEmpty() || area.left() < 0 || area.top() < 0 ||
        stride < qsizetype(area.right() + 1) * bytesPerPixel) {
        return false;
    }
    const qsizetype rowBytes = qsizetype(area.width()) * bytesPerPixel;
    const qsizetype lastByte =
            qsizetype(area.bottom()) * stride + qsizetype(area.left()) * bytesPerPixel + rowBytes;
    if (lastByte > dataSize) {
        return false;
    }
    into.pixels.resize(rowBytes * area.height());
    uchar* out = reinterpret_cast<uchar*>(into.pixels.data());
    const uchar* in =
            data + qsizetype(area.top()) * stride + qsizetype(area.left()) * bytesPerPixel;
    for (int y = 0; y < area.height(); ++y) {
        std::memcpy(out + y * rowBytes, in + y * stride, size_t(rowBytes));
    }
    into.size = area.size();
    into.stride = rowBytes;
    into.layout = layout;
    return true;
}

QImage frameImage(const RawFrame& frame) {
    if (frame.size.isEmpty() || frame.stride < qsizetype(frame.size.width()) * bytesPerPixel ||
        frame.pixels.size() < frame.stride * frame.size.height()) {
        return {};
    }
    if (frame.layout == PixelLayout::bgrx) {
        return opaqueNativeImage(frame);
    }
    // The wrapper only reads the frame's bytes; the conversion makes the image's own copy.
    const QImage wrapped(reinterpret_cast<const uchar*>(frame.pixels.constData()),
                         frame.size.width(), frame.size.height(), frame.stride,
                         qtFormat(frame.layout));
    if (hasAlpha(frame.layout)) {
        return wrapped.convertToFormat(QImage::Format_ARGB32);
    }
    // RGBx: Qt reads the padding byte as alpha, so make it opaque before converting.
    QImage image = wrapped.copy();
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            row[x * bytesPerPixel + 3] = 0xff;
        }
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace zix
