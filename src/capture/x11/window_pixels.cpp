#include "capture/x11/window_pixels.h"

#include "capture/x11/x11_errors.h"
#include "capture/x11/xcb_reply.h"

#include <QtEndian>

#include <xcb/composite.h>

namespace zix {

namespace {

constexpr int maximumTreeDepth = 16;

ErrorValue errorFor(const XcbConnection& connection, const xcb_generic_error_t* error) {
    if (!connection.healthy()) {
        return x11Error(X11Error::connectionLost);
    }
    if (!error) {
        return x11Error(X11Error::captureFailed);
    }
    switch (error->error_code) {
        case XCB_WINDOW:
        case XCB_DRAWABLE:
            return x11Error(X11Error::windowClosed);
        case XCB_MATCH:
            return x11Error(X11Error::windowNotShown);
        default:
            return x11Error(X11Error::captureFailed,
                            QStringLiteral("erreur X %1").arg(error->error_code));
    }
}

// The root's child that holds the window (the window itself without a window manager).
Result<xcb_window_t> topLevelOf(const XcbConnection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.get();
    xcb_window_t current = window;
    for (int depth = 0; depth < maximumTreeDepth; ++depth) {
        xcb_generic_error_t* rawError = nullptr;
        XcbPointer<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, current), &rawError));
        XcbPointer<xcb_generic_error_t> error(rawError);
        if (!tree) {
            return errorFor(connection, error.get());
        }
        if (tree->parent == connection.root()) {
            return current;
        }
        current = tree->parent;
    }
    return x11Error(X11Error::captureFailed, QStringLiteral("arbre de fenêtres trop profond"));
}

// The pixel layout of a depth, when it is the 32-bit one we read.
bool thirtyTwoBitsPerPixel(const xcb_setup_t* setup, uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    return false;
}

// Wraps the reply's pixels without copying; the image frees the reply.
Result<QImage> imageFrom(const XcbConnection& connection, XcbPointer<xcb_get_image_reply_t> reply,
                         int width, int height) {
    if (reply->depth != 24 && reply->depth != 32) {
        return x11Error(X11Error::captureFailed,
                        QStringLiteral("profondeur %1 non prise en charge").arg(reply->depth));
    }
    if (!thirtyTwoBitsPerPixel(connection.setup(), reply->depth) ||
        xcb_get_image_data_length(reply.get()) < width * height * 4) {
        return x11Error(X11Error::captureFailed, QStringLiteral("format de pixels inattendu"));
    }
    auto* pixels = reinterpret_cast<quint32*>(xcb_get_image_data(reply.get()));
    const bool swapped = (connection.setup()->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) !=
                         (QSysInfo::ByteOrder == QSysInfo::BigEndian);
    const qsizetype count = qsizetype(width) * height;
    const quint32 opaque = reply->depth == 24 ? 0xff000000u : 0u;
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 pixel = swapped ? qbswap(pixels[i]) : pixels[i];
        pixels[i] = pixel | opaque;  // depth 24 leaves the top byte undefined
    }
    // Opaque windows stay RGB32 (the fastest format to scale); windows with an alpha
    // channel come out as straight ARGB32.
    QImage image(
            reinterpret_cast<uchar*>(pixels), width, height, width * 4,
            reply->depth == 24 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
            [](void* info) { std::free(info); }, reply.get());
    reply.release();
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return image;
}

}  // namespace

Result<QImage> windowPixels(const XcbConnection& connection, xcb_window_t client) {
    xcb_connection_t* c = connection.get();
    if (!connection.hasComposite()) {
        return x11Error(X11Error::compositeMissing);
    }
    const auto attributesCookie = xcb_get_window_attributes(c, client);
    const auto geometryCookie = xcb_get_geometry(c, client);
    xcb_generic_error_t* rawError = nullptr;
    XcbPointer<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributesCookie, &rawError));
    XcbPointer<xcb_generic_error_t> attributesError(rawError);
    rawError = nullptr;
    XcbPointer<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, geometryCookie, &rawError));
    XcbPointer<xcb_generic_error_t> geometryError(rawError);
    if (!attributes || !geometry) {
        return errorFor(connection, attributesError ? attributesError.get() : geometryError.get());
    }
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return x11Error(X11Error::windowNotShown);
    }
    const Result<xcb_window_t> top = topLevelOf(connection, client);
    if (!top) {
        return top.error();
    }
    rawError = nullptr;
    XcbPointer<xcb_translate_coordinates_reply_t> offset(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, client, top.value(), 0, 0), &rawError));
    XcbPointer<xcb_generic_error_t> offsetError(rawError);
    if (!offset) {
        return errorFor(connection, offsetError.get());
    }
    const int width = geometry->width;
    const int height = geometry->height;

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const auto named = xcb_composite_name_window_pixmap_checked(c, top.value(), pixmap);
    const auto imageCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, offset->dst_x,
                                           offset->dst_y, width, height, ~0u);
    XcbPointer<xcb_generic_error_t> nameError(xcb_request_check(c, named));
    rawError = nullptr;
    XcbPointer<xcb_get_image_reply_t> image(xcb_get_image_reply(c, imageCookie, &rawError));
    XcbPointer<xcb_generic_error_t> imageError(rawError);
    if (!nameError) {
        xcb_free_pixmap(c, pixmap);
    }
    xcb_flush(c);
    if (nameError || !image) {
        return errorFor(connection, nameError ? nameError.get() : imageError.get());
    }
    return imageFrom(connection, std::move(image), width, height);
}

}  // namespace zix
