#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace zix {

// Where the panel opens, in Qt's screen coordinates (y grows downwards): 8 points in from
// the right edge of the visible area and 12 points above its bottom.
struct PanelPlacement {
    QRect frame;
    QSize minimumSize;
};

// `visible` is the main screen's available geometry, or nothing without a screen (the panel
// then opens as if on a 1200 × 850 area at the origin).
PanelPlacement panelPlacement(const std::optional<QRect>& visible);

// "À droite": the right edge 10 points inside the visible area; the bottom edge stays where it
// is unless it is less than 10 points above the visible bottom, then it rises to that height.
QRect movedRight(const QRect& frame, const QRect& visible);

}  // namespace zix
