#pragma once

#include "service/error_value.h"

#include <QString>

#include <chrono>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace zix {

// One connection to the X server for the whole run: its atoms, its extensions and the
// composite redirection of the root's children, which lasts as long as the connection.
class XcbConnection {
public:
    static Result<std::shared_ptr<XcbConnection>> open(const QString& displayName);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return ewmh_.connection; }
    xcb_window_t root() const { return root_; }
    const xcb_ewmh_connection_t& ewmh() const { return ewmh_; }
    xcb_atom_t wmState() const { return wmState_; }
    const xcb_setup_t* setup() const { return xcb_get_setup(get()); }

    bool healthy() const { return xcb_connection_has_error(get()) == 0; }
    bool hasComposite() const { return composite_; }
    bool hasResource() const { return resource_; }
    // MIT-SHM: window pixels can come through shared memory instead of the socket.
    bool hasSharedMemory() const { return sharedMemory_; }
    // When the redirection started: the first frames after it may still show what
    // covered the windows before.
    std::chrono::steady_clock::time_point redirectedAt() const { return redirectedAt_; }

    // Throws away errors of requests nobody waits for, so they don't pile up.
    void drainEvents() const;

private:
    XcbConnection() = default;

    xcb_ewmh_connection_t ewmh_{};
    xcb_window_t root_ = 0;
    xcb_atom_t wmState_ = 0;
    bool composite_ = false;
    bool resource_ = false;
    bool sharedMemory_ = false;
    std::chrono::steady_clock::time_point redirectedAt_;
};

}  // namespace zix
