#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>

namespace zix::preview {

// A server on which every request must arrive whole, and its answer leave, within a deadline.
// The library bounds each read and write on its own, so a visitor sending one byte a second
// (or reading the answer that slowly) would otherwise hold a worker for as long as it likes.
class DeadlineServer : public httplib::Server {
public:
    explicit DeadlineServer(std::chrono::milliseconds requestDeadline)
        : requestDeadline_(requestDeadline) {}

    // Requests after whose answer the connection ends, with whatever of their body is unread
    // (it is discarded, never parsed as a request).
    void closeConnectionAfter(std::function<bool(const httplib::Request&)> condition) {
        closesConnection_ = std::move(condition);
    }

private:
    // Serves one connection: its keep-alive requests in turn, each with its own deadline.
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds requestDeadline_;
    std::function<bool(const httplib::Request&)> closesConnection_;
};

}  // namespace zix::preview
