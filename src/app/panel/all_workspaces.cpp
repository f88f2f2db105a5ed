/*
 * Sets the EWMH desktop property of a window to the all-desktops value, through the XCB connection
 * Qt already holds. It returns silently when the application is not on X11 or the atom cannot be
 * interned.
 */
#include "app/panel/all_workspaces.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace zix {

void joinAllWorkspaces(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const char* name = "_NET_WM_DESKTOP";
    // Interning is synchronous: the request is sent and its reply awaited in one call, and that
    // reply is heap memory released by the free below.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
    if (!atom) {
        return;
    }
    const uint32_t everyDesktop = 0xFFFFFFFF;
    // winId() gives the native window and creates one if the widget has none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atom->atom, XCB_ATOM_CARDINAL,
                        32, 1, &everyDesktop);
    free(atom);
    xcb_flush(connection);
}

}  // namespace zix
