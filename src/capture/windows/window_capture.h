#pragma once

#include "capture/windows/window_source.h"
#include "service/error_value.h"

#include <QImage>
#include <QRectF>
#include <QSize>

namespace zix {

// At most 2400 pixels wide and never more than twice the frame: scale = min(2400 / width,
// 2), each side truncated to whole pixels.
QSize captureSize(const QRectF& frame);

// One still image of the window at the capture size; a capture failure is passed on.
Result<QImage> captureWindow(WindowSource& source, const CandidateWindow& window);

}  // namespace zix
