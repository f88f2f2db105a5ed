#pragma once

#include "waiting_room.h"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace zix::preview {

class ConnectionScheduler;

// A server on which a connection takes a worker only once its next request has arrived
// whole (a waiting room holds it until then), and every request must arrive whole, and its
// answer leave, within a deadline. The library gives each connection a worker for as long
// as it is open and bounds each read on its own, so a visitor sending one byte a second would
// otherwise hold a worker for as long as it likes, and a few hundred such visitors all of
// them.
class DeadlineServer : public httplib::Server {
public:
    DeadlineServer(std::chrono::milliseconds requestDeadline, std::size_t workerCount);

    // Requests after whose answer the connection ends, with whatever of their body is unread
    // (it is discarded, never parsed as a request).
    void closeConnectionAfter(std::function<bool(const httplib::Request&)> condition) {
        closesConnection_ = std::move(condition);
    }

    // Once bound: the library listens with a backlog of five, so a burst of connections (a
    // few hundred slow senders, then a visitor) has its handshakes dropped and retried a
    // second later.
    bool widenListenQueue();

private:
    friend class ConnectionScheduler;

    // Called by the listener for each accepted connection: hands it to the waiting room.
    bool process_and_close_socket(socket_t sock) override;
    // Serves the whole requests a connection holds, then gives it back to the waiting room.
    void serve(WaitingConnection connection, WaitingRoom& room);

    std::chrono::milliseconds requestDeadline_;
    std::size_t workerCount_;
    ConnectionScheduler* scheduler_ = nullptr;
    std::function<bool(const httplib::Request&)> closesConnection_;
};

}  // namespace zix::preview
