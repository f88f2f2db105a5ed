#pragma once

#include <httplib.h>

#include <chrono>

namespace zix::preview {

// A server on which every request must arrive whole, and its answer leave, within a deadline.
// The library bounds each read and write on its own, so a visitor sending one byte a second
// (or reading the answer that slowly) would otherwise hold a worker for as long as it likes.
class DeadlineServer : public httplib::Server {
public:
    explicit DeadlineServer(std::chrono::milliseconds requestDeadline)
        : requestDeadline_(requestDeadline) {}

private:
    // Serves one connection: its keep-alive requests in turn, each with its own deadline.
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds requestDeadline_;
};

}  // namespace zix::preview
