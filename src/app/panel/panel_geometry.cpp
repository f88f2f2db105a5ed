/*
 * Works out the panel's opening frame and its "move right" frame from the visible screen area, by
 * plain rectangle arithmetic with no shared state.
 */
#include "app/panel/panel_geometry.h"

#include <algorithm>
#include <cmath>

namespace zix {

PanelPlacement panelPlacement(const std::optional<QRect>& visible) {
    const QRect area = visible.value_or(QRect(0, 0, 1200, 850));
    // 28% of the area's width, clamped to 320–350: a width of 1200 gives 336, and 1920 gives 350.
    const int width = static_cast<int>(std::min(std::max(area.width() * 0.28, 320.0), 350.0));
    const int height = std::min(area.height() - 24, 790);
    const int bottom = area.y() + area.height() - 12;  // exclusive bottom edge
    const int x = area.x() + area.width() - width - 8;
    return {QRect(x, bottom - height, width, height),
            QSize(320, std::min(area.height() - 24, 650))};
}

QRect movedRight(const QRect& frame, const QRect& visible) {
    const int x = visible.x() + visible.width() - frame.width() - 10;
    // The top at which the frame's bottom sits 10 points above the visible bottom.
    const int lowestTop = visible.y() + visible.height() - 10 - frame.height();
    return QRect(x, std::min(frame.y(), lowestTop), frame.width(), frame.height());
}

}  // namespace zix
