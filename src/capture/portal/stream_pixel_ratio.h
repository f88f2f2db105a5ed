#pragma once

#include <QSize>

namespace zix {

// Physical pixels per point of a screen cast: the size of the stream's buffers in pixels
// against the stream's size in the desktop's points, as the portal reported it (GNOME sizes a
// window's stream to its monitor: points of the monitor, times the scale it renders at).
// Rounded to 1/120, the step of Wayland's fractional scales. 1 when the portal gave no size,
// and never below 1: a point is never drawn with fewer than one pixel.
double streamPixelRatio(QSize streamPixels, QSize streamPoints);

}  // namespace zix
