/*
 * Holds accepted connections on a thread of its own until each has a whole request, then hands it
 * to the ready callback. Any thread may admit a connection: it is queued under the mutex and a
 * byte on the wake pipe interrupts the poll. Each round of run takes the admitted ones, closes
 * those past their deadline, polls the wake pipe and every held socket, and receives from the
 * ready ones. A draining connection only has its bytes discarded until the peer closes, it expires
 * or it passes 1 MiB.
 */
#include "waiting_room.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <optional>

namespace zix::preview {

namespace {

using Clock = std::chrono::steady_clock;

// Only name is lowered, so expected must be lower-case.
bool sameName(std::string_view name, std::string_view expected) {
    return name.size() == expected.size() &&
           std::equal(name.begin(), name.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Trims space and tab only, as around header values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

void closeSocket(socket_t sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace

// True also when the bytes are enough for the library to take over: a head of headWaitBytes or
// more without its end, a Transfer-Encoding or malformed length, no Content-Length, or one above
// bodyWaitBytes. E.g. "Content-Length: 10" with 4 body bytes gives false, with 10 true.
bool holdsWholeRequest(std::string_view bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        return bytes.size() >= headWaitBytes;
    }
    std::optional<std::size_t> length;
    // headEnd was found, so a line end exists at or before it; the loop stops after the last
    // header line, whose end is headEnd.
    std::size_t position = bytes.find("\r\n") + 2;  // after the request line
    while (position < headEnd + 2) {
        const std::size_t lineEnd = bytes.find("\r\n", position);
        const std::string_view line = bytes.substr(position, lineEnd - position);
        position = lineEnd + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (sameName(name, "transfer-encoding")) {
            return true;
        }
        if (sameName(name, "content-length")) {
            std::size_t parsed = 0;
            const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (error != std::errc() || end != value.data() + value.size()) {
                return true;  // the library refuses it
            }
            length = parsed;
        }
    }
    if (!length || *length > bodyWaitBytes) {
        return true;
    }
    return bytes.size() - (headEnd + 4) >= *length;
}

WaitingRoom::WaitingRoom(Limits limits, Ready ready) : limits_(limits), ready_(std::move(ready)) {
    // Non-blocking ends keep admit and stop from blocking on a full pipe and let run read it to
    // empty; the thread starts last, once every member is set.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_[0] = wake_[1] = -1;
    }
    thread_ = std::thread([this] { run(); });
}

WaitingRoom::~WaitingRoom() {
    stop();
    for (int end : wake_) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void WaitingRoom::admit(WaitingConnection connection) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            admitted_.push_back(std::move(connection));
            // The moved-from object is marked so that only a connection refused after stop is
            // closed below.
            connection.socket = INVALID_SOCKET;
        }
    }
    if (connection.socket != INVALID_SOCKET) {
        closeSocket(connection.socket);
        return;
    }
    // Written outside the lock; a full pipe just drops the byte, since one unread byte already
    // wakes the poll.
    const char signal = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &signal, 1);
}

void WaitingRoom::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    const char signal = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &signal, 1);
    // Joinable only the first time, so the destructor's second stop only writes another wake byte.
    if (thread_.joinable()) {
        thread_.join();
    }
}

Clock::time_point WaitingRoom::deadlineOf(const WaitingConnection& connection,
                                          Clock::time_point now) const {
    // E.g. with idle at 5 s, an empty connection admitted now closes in 5 s; one holding bytes
    // keeps the request deadline counted from its first byte, whatever its time in the room.
    if (connection.draining) {
        return now + limits_.drain;
    }
    if (connection.received.empty()) {
        return now + limits_.idle;
    }
    return connection.firstByte + limits_.request;
}

void WaitingRoom::takeAdmitted() {
    std::vector<WaitingConnection> arrived;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(admitted_);
    }
    const Clock::time_point now = Clock::now();
    for (WaitingConnection& connection : arrived) {
        // A connection admitted with a whole request goes on at once, without a poll.
        if (!connection.draining && !connection.received.empty() &&
            holdsWholeRequest(connection.received)) {
            ready_(std::move(connection));
            continue;
        }
        const Clock::time_point deadline = deadlineOf(connection, now);
        held_.push_back(Held{std::move(connection), now, deadline});
    }
    // Full: the connection waiting longest makes room.
    while (held_.size() > limits_.capacity) {
        closeSocket(held_.front().connection.socket);
        held_.pop_front();
    }
}

void WaitingRoom::receive(std::list<Held>::iterator held) {
    // At most 16 KiB per readiness, one recv per round.
    std::array<char, 16 * 1024> piece{};
    const ssize_t received =
            ::recv(held->connection.socket, piece.data(), piece.size(), MSG_DONTWAIT);
    // Spurious readiness leaves the connection held.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // 0 means the peer closed; either way the connection is gone.
    if (received <= 0) {
        closeSocket(held->connection.socket);
        held_.erase(held);
        return;
    }
    WaitingConnection& connection = held->connection;
    if (connection.draining) {
        held->drained += static_cast<std::size_t>(received);
        // Past 1 MiB (1048576 bytes) of discarded body the connection is closed instead of drained
        // further.
        if (held->drained > (1u << 20)) {
            closeSocket(connection.socket);
            held_.erase(held);
        }
        return;
    }
    // The first byte switches the deadline from idle to the request deadline counted from now.
    if (connection.received.empty()) {
        connection.firstByte = Clock::now();
        held->deadline = connection.firstByte + limits_.request;
    }
    connection.received.append(piece.data(), static_cast<std::size_t>(received));
    if (holdsWholeRequest(connection.received)) {
        // Moved out before erasing since held points at the list node being removed; the caller
        // must not use held afterwards.
        WaitingConnection whole = std::move(connection);
        held_.erase(held);
        ready_(std::move(whole));
    }
}

void WaitingRoom::run() {
    std::vector<pollfd> watched;
    // order maps each pollfd after the wake pipe to its held entry; erasing one list node in
    // receive leaves the other iterators valid.
    std::vector<std::list<Held>::iterator> order;
    while (true) {
        // Taken before the stop check, so connections admitted just before stop that still wait
        // end up held and are closed after the loop.
        takeAdmitted();
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                break;
            }
        }
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->deadline <= now) {
                closeSocket(it->connection.socket);
                it = held_.erase(it);
                continue;
            }
            next = next ? std::min(*next, it->deadline) : it->deadline;
            ++it;
        }
        watched.assign(1, pollfd{wake_[0], POLLIN, 0});
        order.clear();
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            watched.push_back(pollfd{it->connection.socket, POLLIN, 0});
            order.push_back(it);
        }
        // Rounded up and at least 1 ms so a deadline less than a millisecond away does not spin;
        // with nothing held the poll waits only for the wake pipe.
        const int timeout =
                next ? static_cast<int>(std::max<std::int64_t>(
                               1,
                               std::chrono::ceil<std::chrono::milliseconds>(*next - now).count()))
                     : -1;
        // A time-out or interrupted poll starts a new round, where expired connections are closed.
        if (::poll(watched.data(), watched.size(), timeout) <= 0) {
            continue;
        }
        if (watched[0].revents != 0) {
            std::array<char, 256> signals{};
            // Every queued wake byte is read; the pipe is non-blocking, so the loop ends when it
            // is empty.
            while (::read(wake_[0], signals.data(), signals.size()) > 0) {
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            // Hang-up and error go to receive too, which then reads 0 or -1 and closes.
            if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                receive(order[i - 1]);
            }
        }
    }
    // On stop every held and still-queued socket is closed; admit closes any later arrival itself.
    for (Held& held : held_) {
        closeSocket(held.connection.socket);
    }
    held_.clear();
    std::lock_guard lock(mutex_);
    for (WaitingConnection& connection : admitted_) {
        closeSocket(connection.socket);
    }
    admitted_.clear();
}

}  // namespace zix::preview
