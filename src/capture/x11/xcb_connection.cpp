/*
 * Opens the X connection for one display and screen, then loads the EWMH atoms and looks up
 * WM_STATE. It probes Composite, X-Resource and MIT-SHM, and redirects all root children
 * automatically so that top-level windows get offscreen pixmaps. Missing extensions are logged and
 * recorded as flags rather than failing the open. Only an unreachable display, failed EWMH setup
 * or an absent screen fail it.
 */
#include "capture/x11/xcb_connection.h"

#include "capture/x11/x11_errors.h"

#include <QLoggingCategory>

#include <cstdlib>

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/shm.h>

Q_LOGGING_CATEGORY(lcX11Connection, "zix.capture.x11")

namespace zix {

Result<std::shared_ptr<XcbConnection>> XcbConnection::open(const QString& displayName) {
    // An empty name means the DISPLAY environment variable; with neither set, there is nothing to
    // connect to.
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    if (name.isEmpty()) {
        return x11Error(X11Error::noDisplay, QStringLiteral("DISPLAY n’est pas défini"));
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.constData(), &screenNumber);
    // xcb_connect returns an object in an error state rather than null, and that object still has
    // to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return x11Error(X11Error::noDisplay, QString::fromLocal8Bit(name));
    }
    std::shared_ptr<XcbConnection> self(new XcbConnection);
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(connection, &self->ewmh_);
    if (!xcb_ewmh_init_atoms_replies(&self->ewmh_, ewmhCookies, nullptr)) {
        // Clearing the EWMH connection keeps the destructor from wiping and disconnecting a second
        // time.
        self->ewmh_.connection = nullptr;
        xcb_disconnect(connection);
        return x11Error(X11Error::noDisplay, QString::fromLocal8Bit(name));
    }
    // From here the destructor owns the connection through ewmh_.

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Advances to the screen xcb_connect chose; for example, display :0.1 sets screenNumber to 1.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return x11Error(X11Error::noDisplay, QString::fromLocal8Bit(name));
    }
    self->root_ = screens.data->root;

    const char wmStateName[] = "WM_STATE";
    const auto atomCookie = xcb_intern_atom(connection, 0, sizeof(wmStateName) - 1, wmStateName);
    // All the queries are sent before any reply is read, so the probes share one round trip.
    const auto compositeCookie = xcb_composite_query_version(connection, 0, 4);
    const auto resourceCookie = xcb_res_query_version(connection, 1, 2);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    const bool shmPresent = shm && shm->present;
    const auto shmCookie =
            shmPresent ? xcb_shm_query_version(connection) : xcb_shm_query_version_cookie_t{0};
    if (auto* reply = xcb_intern_atom_reply(connection, atomCookie, nullptr)) {
        self->wmState_ = reply->atom;
        std::free(reply);
    }
    if (auto* reply = xcb_composite_query_version_reply(connection, compositeCookie, nullptr)) {
        // Window pixmaps need Composite 0.2 or later. The request asks for 0.4 and accepts
        // whatever version from 0.2 up the server reports.
        self->composite_ = reply->major_version > 0 || reply->minor_version >= 2;
        std::free(reply);
    }
    if (auto* reply = xcb_res_query_version_reply(connection, resourceCookie, nullptr)) {
        self->resource_ =
                reply->server_major > 1 || (reply->server_major == 1 && reply->server_minor >= 2);
        std::free(reply);
    }
    if (shmPresent) {
        if (auto* reply = xcb_shm_query_version_reply(connection, shmCookie, nullptr)) {
            self->sharedMemory_ = true;
            std::free(reply);
        }
    }
    if (self->composite_) {
        const auto redirect = xcb_composite_redirect_subwindows_checked(
                connection, self->root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        // A refused redirection clears the composite flag just like a missing extension, and the
        // open still succeeds.
        if (xcb_generic_error_t* error = xcb_request_check(connection, redirect)) {
            qCWarning(lcX11Connection)
                    << "composite redirection refused, X error" << error->error_code;
            std::free(error);
            self->composite_ = false;
        }
    } else {
        qCWarning(lcX11Connection) << "the X server has no Composite 0.2 or later";
    }
    if (!self->resource_) {
        qCWarning(lcX11Connection) << "the X server has no X-Resource 1.2: no window owners";
    }
    // Recorded even without redirection; capture waits a short settling time after it before
    // reading pixmaps.
    self->redirectedAt_ = std::chrono::steady_clock::now();
    return self;
}

XcbConnection::~XcbConnection() {
    if (ewmh_.connection) {
        xcb_connection_t* connection = ewmh_.connection;
        xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(connection);
    }
}

void XcbConnection::drainEvents() const {
    // xcb_poll_for_event never blocks and returns null once the queue is empty. Each event is
    // freed here unread, so the queue does not grow between calls.
    while (xcb_generic_event_t* event = xcb_poll_for_event(get())) {
        std::free(event);
    }
}

}  // namespace zix
