#pragma once

#include "capture/x11/xcb_connection.h"
#include "service/error_value.h"

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace zix {

// What the X server tells about one application window (the client, not its frame).
struct ClientWindow {
    xcb_window_t window = 0;
    xcb_window_t topLevel = 0;  // the root's child holding it: itself or the manager's frame
    QRect frame;                // the client's area in root coordinates
    int layer = 0;
    std::optional<QString> title;
    QString instanceName;  // WM_CLASS, first string
    QString className;     // WM_CLASS, second string
    std::optional<qint32> processID;
};

// Layer numbers, after the usual window levels: ordinary 0, floating 3, dock 20, pop-up 101.
constexpr int normalLayer = 0;
constexpr int floatingLayer = 3;
constexpr int dockLayer = 20;
constexpr int popupLayer = 101;

// The viewable client windows, topmost first, desktop windows and override-redirect
// windows left out. Works with a reparenting window manager (the client carries
// WM_STATE below its frame) and without one (a root child with WM_CLASS).
Result<std::vector<ClientWindow>> listClientWindows(const XcbConnection& connection);

}  // namespace zix
