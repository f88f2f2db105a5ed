/*
 * Creates a private System V segment, maps it into this process and has the X server attach it
 * under a fresh segment id. The returned object keeps the connection alive, and its destructor
 * detaches both sides. Any failure on the way returns nothing and undoes what was already done.
 */
#include "capture/x11/shared_pixels.h"

#include "capture/x11/xcb_reply.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace zix {

std::unique_ptr<SharedPixels> SharedPixels::attach(std::shared_ptr<const XcbConnection> connection,
                                                   size_t bytes) {
    if (!connection || !connection->hasSharedMemory() || bytes == 0) {
        return nullptr;
    }
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return nullptr;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    xcb_connection_t* c = connection->get();
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    XcbPointer<xcb_generic_error_t> refused(
            xcb_request_check(c, xcb_shm_attach_checked(c, segment, quint32(id), 0)));
    // Once both sides are attached (or the server refused), the segment goes away with its
    // last user: nothing is left behind if we crash.
    shmctl(id, IPC_RMID, nullptr);
    // A dead connection counts as failure too, since the server-side attach cannot be relied on
    // then.
    if (refused || !connection->healthy()) {
        shmdt(address);
        return nullptr;
    }
    std::unique_ptr<SharedPixels> shared(new SharedPixels);
    shared->connection_ = std::move(connection);
    shared->segment_ = segment;
    shared->data_ = static_cast<uchar*>(address);
    shared->size_ = bytes;
    return shared;
}

// Nothing is sent on a lost connection. The local mapping is released in every case, and since
// IPC_RMID already ran, this frees the segment once the server has let go of it.
SharedPixels::~SharedPixels() {
    if (connection_->healthy()) {
        xcb_shm_detach(connection_->get(), segment_);
        xcb_flush(connection_->get());
    }
    shmdt(data_);
}

}  // namespace zix
