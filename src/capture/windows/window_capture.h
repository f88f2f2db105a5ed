#pragma once

#include "capture/windows/window_source.h"
#include "service/error_value.h"

#include <QImage>
#include <QRectF>
#include <QSize>

namespace zix {

// At most 2400 pixels wide, each side truncated to whole pixels. On a screen with more than
// one pixel per point: scale = min(2400 / width, 2); where a point is a pixel (ratio 1,
// plain X11) the window's own pixels: scale = min(2400 / width, 1), never enlarged.
QSize captureSize(const QRectF& frame, double devicePixelRatio);

// One still image of the window at the capture size; a capture failure is passed on.
Result<QImage> captureWindow(WindowSource& source, const CandidateWindow& window);

}  // namespace zix
