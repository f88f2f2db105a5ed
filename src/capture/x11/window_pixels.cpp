/*
 * Reads one client window's pixels from the composite pixmap of its top-level window. It checks
 * that the window is viewable, walks up to the root's child, and finds the client's offset inside
 * it. It then names the pixmap and fetches the client's rectangle, either into a reused shared
 * segment or through a GetImage reply. Each path hands raw 32-bit pixels to an imageFrom overload
 * that fixes them in place and wraps them without copying, while errorFor maps X errors onto
 * X11Error codes.
 */
#include "capture/x11/window_pixels.h"

#include "capture/x11/shared_pixels.h"
#include "capture/x11/x11_errors.h"
#include "capture/x11/xcb_reply.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

#include <xcb/composite.h>
#include <xcb/shm.h>

namespace zix {

namespace {

// Bound on parent steps in topLevelOf; a longer chain ends in captureFailed instead of more round
// trips.
constexpr int maximumTreeDepth = 16;

// A lost connection outranks the error itself, since anything seen after the link dropped says
// nothing about the window. BadWindow and BadDrawable become windowClosed, BadMatch becomes
// windowNotShown, and a missing error is a plain failure.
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
    // Each step is one QueryTree round trip. For example, a client reparented into a frame that is
    // a root child stops on the second step and returns the frame.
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
    // Looks up the server's pixmap format for this depth. Only 32 bits per pixel with 32-bit row
    // padding makes each row exactly width * 4 bytes, as the image wrappers assume; an unlisted
    // depth fails.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    return false;
}

Result<QImage::Format> formatOf(const XcbConnection& connection, uint8_t depth) {
    if (depth != 24 && depth != 32) {
        return x11Error(X11Error::captureFailed,
                        QStringLiteral("profondeur %1 non prise en charge").arg(depth));
    }
    if (!thirtyTwoBitsPerPixel(connection.setup(), depth)) {
        return x11Error(X11Error::captureFailed, QStringLiteral("format de pixels inattendu"));
    }
    // Opaque windows stay RGB32 (the fastest format to scale); windows with an alpha
    // channel come out as straight ARGB32.
    return depth == 24 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

// True when the server's image byte order differs from this host's, so each pixel must be
// byte-swapped; for example, an MSB-first server with a little-endian client.
bool byteSwapped(const XcbConnection& connection) {
    return (connection.setup()->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) !=
           (QSysInfo::ByteOrder == QSysInfo::BigEndian);
}

// Server pixels to ours: byte order, and depth 24 leaves the top byte undefined.
void convertPixels(const quint32* from, quint32* to, qsizetype count, bool swapped,
                   quint32 opaque) {
    // from and to may be the same buffer, since each pixel is read before it is written. opaque
    // forces alpha to 255 for depth 24 and is 0 for depth 32, which leaves alpha as sent.
    if (swapped) {
        for (qsizetype i = 0; i < count; ++i) {
            to[i] = qbswap(from[i]) | opaque;
        }
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            to[i] = from[i] | opaque;
        }
    }
}

// Only depth-32 data is wrapped as premultiplied. The conversion builds a new straight-alpha
// image, so the reply or segment behind the original is released as soon as that original goes.
QImage straightAlpha(QImage image) {
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return image;
}

// Wraps the reply's pixels without copying; the image frees the reply.
Result<QImage> imageFrom(const XcbConnection& connection, XcbPointer<xcb_get_image_reply_t> reply,
                         int width, int height) {
    const Result<QImage::Format> format = formatOf(connection, reply->depth);
    if (!format) {
        return format.error();
    }
    if (xcb_get_image_data_length(reply.get()) < width * height * 4) {
        return x11Error(X11Error::captureFailed, QStringLiteral("format de pixels inattendu"));
    }
    auto* pixels = reinterpret_cast<quint32*>(xcb_get_image_data(reply.get()));
    convertPixels(pixels, pixels, qsizetype(width) * height, byteSwapped(connection),
                  reply->depth == 24 ? 0xff000000u : 0u);
    QImage image(
            reinterpret_cast<uchar*>(pixels), width, height, width * 4, format.value(),
            [](void* info) { std::free(info); }, reply.get());
    // Ownership passes to the image's cleanup function, which frees the reply with std::free when
    // the last copy of the image is gone.
    reply.release();
    return straightAlpha(std::move(image));
}

// Whether every pixel already has the opaque bits set. Read in blocks, so that the common
// case (a server that sets them) costs one read of the pixels and no write.
bool allOpaque(const quint32* pixels, qsizetype count, quint32 opaque) {
    // For example, 10000 pixels are scanned in blocks of 4096, 4096 and 1808, stopping at the
    // first block whose AND lacks an opaque bit. With opaque 0, every block passes.
    constexpr qsizetype block = 4096;
    for (qsizetype start = 0; start < count; start += block) {
        quint32 common = ~0u;
        const qsizetype end = std::min(count, start + block);
        for (qsizetype i = start; i < end; ++i) {
            common &= pixels[i];
        }
        if ((common & opaque) != opaque) {
            return false;
        }
    }
    return true;
}

// The pixels of the shared segment as they lie, converted in place: no copy. The image holds
// the segment, which the next captures leave alone while the image lives.
Result<QImage> imageFrom(const XcbConnection& connection, std::shared_ptr<SharedPixels> shared,
                         uint8_t depth, int width, int height) {
    const Result<QImage::Format> format = formatOf(connection, depth);
    if (!format) {
        return format.error();
    }
    auto* pixels = reinterpret_cast<quint32*>(shared->data());
    const qsizetype count = qsizetype(width) * height;
    const bool swapped = byteSwapped(connection);
    const quint32 opaque = depth == 24 ? 0xff000000u : 0u;
    // A swapped server always needs a pass. Otherwise the write is skipped when every alpha byte
    // is already set, leaving the segment's pages unwritten.
    if (swapped || !allOpaque(pixels, count, opaque)) {
        convertPixels(pixels, pixels, count, swapped, opaque);
    }
    // This heap-allocated shared_ptr copy is what marks the segment as in use; sharedPixels hands
    // a segment out again only when its use_count is back to 1.
    auto* holder = new std::shared_ptr<SharedPixels>(std::move(shared));
    QImage image(
            reinterpret_cast<uchar*>(pixels), width, height, width * 4, format.value(),
            [](void* info) { delete static_cast<std::shared_ptr<SharedPixels>*>(info); }, holder);
    if (image.isNull()) {
        delete holder;
        return x11Error(X11Error::captureFailed, QStringLiteral("mémoire insuffisante"));
    }
    return straightAlpha(std::move(image));
}

// A failure that says nothing about the window itself: worth another try through the socket.
bool transportFailure(const XcbConnection& connection, const xcb_generic_error_t* error) {
    // Only an absent error, or one that does not name the window, qualifies on a live connection.
    // A lost connection never qualifies, since retrying on it cannot succeed.
    if (!connection.healthy()) {
        return false;
    }
    return !error || (error->error_code != XCB_WINDOW && error->error_code != XCB_DRAWABLE &&
                      error->error_code != XCB_MATCH);
}

}  // namespace

Result<QImage> windowPixels(
        const XcbConnection& connection, xcb_window_t client,
        const std::function<std::shared_ptr<SharedPixels>(size_t bytes)>& sharedFor) {
    xcb_connection_t* c = connection.get();
    if (!connection.hasComposite()) {
        return x11Error(X11Error::compositeMissing);
    }
    // Both requests go out before either reply is awaited: one round trip instead of two.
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
    // The client's origin inside its top-level window, which is where its pixels start in the
    // top-level's pixmap; this is (0, 0) when there is no frame.
    XcbPointer<xcb_translate_coordinates_reply_t> offset(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, client, top.value(), 0, 0), &rawError));
    XcbPointer<xcb_generic_error_t> offsetError(rawError);
    if (!offset) {
        return errorFor(connection, offsetError.get());
    }
    const int width = geometry->width;
    const int height = geometry->height;

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The checked naming request is verified only after the read is queued, so naming and reading
    // share one round trip. If naming failed, nameError is reported instead of the read's own
    // error.
    const auto named = xcb_composite_name_window_pixmap_checked(c, top.value(), pixmap);
    // Four bytes per pixel, so 800 x 600 needs 1920000 bytes; size_t keeps large windows from
    // overflowing int.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::shared_ptr<SharedPixels> shared =
            sharedFor && connection.hasSharedMemory() ? sharedFor(bytes) : nullptr;
    std::optional<xcb_shm_get_image_cookie_t> sharedCookie;
    std::optional<xcb_get_image_cookie_t> imageCookie;
    if (shared) {
        sharedCookie = xcb_shm_get_image(c, pixmap, offset->dst_x, offset->dst_y, width, height,
                                         ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shared->segment(), 0);
    } else {
        imageCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, offset->dst_x,
                                    offset->dst_y, width, height, ~0u);
    }
    XcbPointer<xcb_generic_error_t> nameError(xcb_request_check(c, named));
    Result<QImage> captured = x11Error(X11Error::captureFailed);
    rawError = nullptr;
    if (sharedCookie) {
        XcbPointer<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(c, *sharedCookie, &rawError));
        XcbPointer<xcb_generic_error_t> error(rawError);
        if (reply && !nameError) {
            captured = imageFrom(connection, std::move(shared), reply->depth, width, height);
        } else if (!nameError && transportFailure(connection, error.get())) {
            rawError = nullptr;
            imageCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, offset->dst_x,
                                        offset->dst_y, width, height, ~0u);
        } else {
            captured = errorFor(connection, nameError ? nameError.get() : error.get());
        }
    }
    if (imageCookie) {
        XcbPointer<xcb_get_image_reply_t> image(xcb_get_image_reply(c, *imageCookie, &rawError));
        XcbPointer<xcb_generic_error_t> imageError(rawError);
        if (nameError || !image) {
            captured = errorFor(connection, nameError ? nameError.get() : imageError.get());
        } else {
            captured = imageFrom(connection, std::move(image), width, height);
        }
    }
    // A pixmap exists only when naming succeeded. The flush sends the free right away instead of
    // leaving it queued.
    if (!nameError) {
        xcb_free_pixmap(c, pixmap);
    }
    xcb_flush(c);
    return captured;
}

}  // namespace zix
