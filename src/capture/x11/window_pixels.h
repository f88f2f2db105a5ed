#pragma once

#include "capture/x11/xcb_connection.h"
#include "service/error_value.h"

#include <QImage>

#include <functional>
#include <memory>

namespace zix {

class SharedPixels;

// The pixels of one client window at its own size, taken from the composite pixmap of
// its top-level window, so windows covering it are not in the image. Needs the
// connection's redirection; an unmapped window fails with windowNotShown, a destroyed
// one with windowClosed. sharedFor(bytes), when given, returns a shared memory segment of
// at least that size to receive the pixels, or nothing to send them through the socket. An
// image of an opaque window then uses the segment's memory itself and holds the segment
// until the image is gone: give only a segment whose pixels no image holds any more.
Result<QImage> windowPixels(
        const XcbConnection& connection, xcb_window_t client,
        const std::function<std::shared_ptr<SharedPixels>(size_t bytes)>& sharedFor = {});

}  // namespace zix
