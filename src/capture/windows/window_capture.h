#pragma once

#include "capture/windows/window_source.h"
#include "service/error_value.h"

#include <QImage>
#include <QRectF>
#include <QSize>

namespace zix {

// At most 2400 pixels wide, each side truncated to whole pixels, at the screen's own pixels:
// scale = min(2400 / width, ratio) with the ratio taken between 1 and 2. A doubled screen
// gives twice the window's size in points; where a point is a pixel (ratio 1, plain X11) the
// window's own pixels, never enlarged; a fractional ratio (1.25, 1.5) its real pixels.
QSize captureSize(const QRectF& frame, double devicePixelRatio);

// One still image of the window at the capture size; a capture failure is passed on.
Result<QImage> captureWindow(WindowSource& source, const CandidateWindow& window);

}  // namespace zix
