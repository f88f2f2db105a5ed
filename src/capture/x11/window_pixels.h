#pragma once

#include "capture/x11/xcb_connection.h"
#include "service/error_value.h"

#include <QImage>

namespace zix {

// The pixels of one client window at its own size, taken from the composite pixmap of
// its top-level window, so windows covering it are not in the image. Needs the
// connection's redirection; an unmapped window fails with windowNotShown, a destroyed
// one with windowClosed.
Result<QImage> windowPixels(const XcbConnection& connection, xcb_window_t client);

}  // namespace zix
