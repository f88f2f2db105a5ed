#pragma once

#include "capture/x11/xcb_connection.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>

#include <xcb/shm.h>

namespace zix {

// A System V shared memory segment the X server writes window pixels into (MIT-SHM), so
// that a capture skips the copy through the socket. Attached to one connection; reused
// from capture to capture once no image holds its pixels any more.
class SharedPixels {
public:
    // Nothing when the server or the system cannot share memory with us (another host,
    // another IPC namespace, no extension): the caller falls back to plain requests.
    static std::unique_ptr<SharedPixels> attach(std::shared_ptr<const XcbConnection> connection,
                                                size_t bytes);
    ~SharedPixels();
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;

    xcb_shm_seg_t segment() const { return segment_; }
    const uchar* data() const { return data_; }
    uchar* data() { return data_; }
    size_t size() const { return size_; }
    bool attachedTo(const XcbConnection& connection) const {
        return connection_.get() == &connection;
    }

private:
    SharedPixels() = default;

    std::shared_ptr<const XcbConnection> connection_;
    xcb_shm_seg_t segment_ = 0;
    uchar* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zix
