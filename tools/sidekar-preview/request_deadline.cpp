#include "request_deadline.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace zix::preview {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::chrono::microseconds duration(time_t seconds, time_t microseconds) {
    return std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

void addressOf(int (*query)(int, sockaddr*, socklen_t*), socket_t sock, std::string& ip,
               int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host.data(), host.size(),
                    service.data(), service.size(), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host.data();
        port = std::atoi(service.data());
    }
}

// The connection as the library reads and writes it, with the library's per-call time-outs,
// and deadlines over the whole request (from its first byte) and the whole answer (from its
// first byte written).
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::chrono::microseconds readTimeout,
                   std::chrono::microseconds writeTimeout, milliseconds requestDeadline)
        : sock_(sock),
          readTimeout_(readTimeout),
          writeTimeout_(writeTimeout),
          requestDeadline_(requestDeadline) {}

    // Waits at most `idle` for the next request; true when one has started arriving.
    bool nextRequest(std::chrono::microseconds idle) {
        if (bufferedStart_ == bufferedEnd_ && !wait(POLLIN, idle, std::nullopt)) {
            return false;
        }
        readBy_ = Clock::now() + requestDeadline_;
        writeBy_.reset();
        return true;
    }

    bool is_readable() const override { return wait(POLLIN, readTimeout_, readBy_); }
    bool is_writable() const override {
        if (!writeBy_) {
            writeBy_ = Clock::now() + requestDeadline_;
        }
        return wait(POLLOUT, writeTimeout_, writeBy_);
    }

    ssize_t read(char* ptr, size_t size) override {
        if (bufferedStart_ < bufferedEnd_) {
            const size_t taken = std::min(size, bufferedEnd_ - bufferedStart_);
            std::memcpy(ptr, buffer_.data() + bufferedStart_, taken);
            bufferedStart_ += taken;
            return static_cast<ssize_t>(taken);
        }
        if (!is_readable()) {
            return -1;
        }
        // The library reads headers a byte at a time: a buffer spares a call per byte.
        if (size >= buffer_.size()) {
            return receive(ptr, size);
        }
        const ssize_t received = receive(buffer_.data(), buffer_.size());
        if (received <= 0) {
            return received;
        }
        bufferedStart_ = 0;
        bufferedEnd_ = static_cast<size_t>(received);
        return read(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        ssize_t sent;
        do {
            sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(getpeername, sock_, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(getsockname, sock_, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    ssize_t receive(char* ptr, size_t size) const {
        ssize_t received;
        do {
            received = ::recv(sock_, ptr, size, 0);
        } while (received < 0 && errno == EINTR);
        return received;
    }

    // Whether the socket becomes ready within `timeout` and before `deadline`.
    bool wait(short events, std::chrono::microseconds timeout,
              std::optional<Clock::time_point> deadline) const {
        auto until = Clock::now() + timeout;
        if (deadline) {
            until = std::min(until, *deadline);
        }
        while (true) {
            const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd watched{sock_, events, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
            if (ready > 0) {
                return (watched.revents & (events | POLLHUP | POLLERR)) != 0;
            }
            if (ready == 0 || errno != EINTR) {
                return false;
            }
        }
    }

    socket_t sock_;
    std::chrono::microseconds readTimeout_;
    std::chrono::microseconds writeTimeout_;
    milliseconds requestDeadline_;
    std::optional<Clock::time_point> readBy_;
    mutable std::optional<Clock::time_point> writeBy_;
    std::array<char, 4096> buffer_{};
    size_t bufferedStart_ = 0;
    size_t bufferedEnd_ = 0;
};

// Ends a connection whose peer may still be sending: the answer is flushed first, then what
// arrives is read and dropped for a short while, so that the peer reads the answer rather than
// a reset for the bytes it sent after it.
void closeAfterDraining(socket_t sock) {
    constexpr auto lingerFor = std::chrono::seconds(1);
    constexpr std::size_t lingerBytes = 1u << 20;
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + lingerFor;
    std::array<char, 4096> dropped{};
    for (std::size_t drained = 0; drained < lingerBytes;) {
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        pollfd watched{sock, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t received = ::recv(sock, dropped.data(), dropped.size(), 0);
        if (received <= 0) {
            break;
        }
        drained += static_cast<std::size_t>(received);
    }
    ::close(sock);
}

}  // namespace

bool DeadlineServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                          duration(write_timeout_sec_, write_timeout_usec_), requestDeadline_);
    bool served = false;
    for (size_t left = keep_alive_max_count_;
         svr_sock_ != INVALID_SOCKET && left > 0 &&
         stream.nextRequest(std::chrono::seconds(keep_alive_timeout_sec_));
         --left) {
        bool closed = false;
        bool refused = false;
        served =
                process_request(stream, left == 1, closed, [this, &refused](httplib::Request& req) {
                    refused = closesConnection_ && closesConnection_(req);
                    if (refused) {
                        // The answer says so.
                        req.headers.erase("Connection");
                        req.headers.emplace("Connection", "close");
                    }
                });
        if (refused) {
            closeAfterDraining(sock);
            return served;
        }
        if (!served || closed) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace zix::preview
