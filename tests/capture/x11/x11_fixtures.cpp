/*
 * Helpers for the X11 capture tests: they choose the displays to run on from the environment, make
 * plain X windows, and poll a WindowSource until a window shows up or goes away. Each RawWindow
 * opens its own xcb connection in the constructor and closes it in the destructor, so its window
 * lives no longer than the object. Every map, unmap, destroy or raise waits for a server round
 * trip through sync(), so the source's next listing already sees the change.
 */
#include "x11_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace zix::testing {

// DISPLAY comes first, then ZIX_WM_DISPLAY. An unset or empty variable is skipped, so the result
// may be empty.
std::vector<QString> testDisplays() {
    std::vector<QString> displays;
    for (const char* name : {"DISPLAY", "ZIX_WM_DISPLAY"}) {
        const QString display = qEnvironmentVariable(name);
        if (!display.isEmpty()) {
            displays.push_back(display);
        }
    }
    return displays;
}

QString displayLabel(const QString& display) {
    // The label depends only on equality with ZIX_WM_DISPLAY; any other display is labelled
    // "Bare".
    return display == qEnvironmentVariable("ZIX_WM_DISPLAY") ? QStringLiteral("WithWindowManager")
                                                             : QStringLiteral("Bare");
}

RawWindow::RawWindow(const QString& display, QRect geometry, QColor color, bool overrideRedirect,
                     const QByteArray& windowClass) {
    connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // Only the first screen of the setup is used, and the window goes directly under that screen's
    // root.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // The values must follow the mask bits in ascending order, back pixel before
    // override-redirect. Masking the alpha away leaves 0xRRGGBB; for example, red (0xd0, 0x20,
    // 0x20) gives 0xd02020. Override-redirect keeps a window manager from reparenting or placing
    // the window.
    const uint32_t values[] = {color.rgb() & 0xffffffu, overrideRedirect ? 1u : 0u};
    // Geometry is narrowed to X's 16-bit fields. Negative x and y are allowed, which the
    // off-screen tests need.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                      int16_t(geometry.x()), int16_t(geometry.y()), uint16_t(geometry.width()),
                      uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // The length counts one byte past size() so that the trailing NUL is sent too. The default
    // class then arrives as two NUL-terminated strings, instance first and class second.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(windowClass.size() + 1),
                        windowClass.constData());
    // Flushing only sends the requests; it does not wait for the server to handle them.
    xcb_flush(connection_);
}

void RawWindow::sync() {
    // A GetInputFocus reply comes back only after the server has handled every earlier request on
    // this connection. That makes this a barrier; the reply itself is freed unread.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

RawWindow::~RawWindow() {
    // The server removes the windows of a client that disconnects, so a RawWindow's window goes
    // away at the end of its scope even without destroy().
    xcb_disconnect(connection_);
}

void RawWindow::map() {
    xcb_map_window(connection_, window_);
    sync();
}

void RawWindow::unmap() {
    xcb_unmap_window(connection_, window_);
    sync();
}

void RawWindow::destroy() {
    xcb_destroy_window(connection_, window_);
    sync();
}

void RawWindow::raise() {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // ABOVE puts the window on top of its siblings, which is how a cover window is laid over a
    // target.
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

std::optional<CandidateWindow> waitForWindow(
        WindowSource& source, const std::function<bool(const CandidateWindow&)>& wanted,
        int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The do-while lists at least once, even with a zero timeout. A listing that fails is retried
    // until the deadline, the same as a listing where no window passes.
    do {
        const auto listed = source.shareableWindows();
        if (listed) {
            for (const CandidateWindow& window : listed.value()) {
                if (wanted(window)) {
                    return window;
                }
            }
        }
        // A 50 ms pause between listings, so the 5000 ms default allows roughly a hundred
        // listings.
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

bool waitForNoWindow(WindowSource& source,
                     const std::function<bool(const CandidateWindow&)>& unwanted, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The listing is checked before the deadline, so a pass on the last listing still counts. A
    // failed listing never counts as "no window".
    for (;;) {
        const auto listed = source.shareableWindows();
        if (listed && std::none_of(listed.value().begin(), listed.value().end(), unwanted)) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
}

}  // namespace zix::testing
