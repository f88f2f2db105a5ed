/*
 * Serves HTTP connections for the library's server so that a worker thread is taken only by a
 * request that has already arrived whole. Each accepted socket goes to the scheduler's waiting
 * room; when the room reports a whole request, the worker pool runs serve, which wraps the socket
 * and the bytes already read in a DeadlineStream and lets the library answer requests from it one
 * after another. Between requests the leftover bytes decide: a whole next request is served at
 * once, a partial one sends the connection back to the room, and a refused request's connection is
 * handed over to be drained. Reads are bounded by the request deadline, and writes by a deadline
 * that starts at the first write.
 */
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

// Joins the library's seconds and microseconds pair, e.g. 5 s and 250000 µs give 5250000 µs.
std::chrono::microseconds duration(time_t seconds, time_t microseconds) {
    return std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

// Fills ip and port from getpeername or getsockname as numeric text; they are cleared first, so a
// failed query leaves an empty ip and port 0.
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
// first byte written). It starts with the bytes the waiting room already read.
class DeadlineStream final : public httplib::Stream {
public:
    // readBy_ counts from when this request's first byte reached the waiting room, not from now,
    // so time spent waiting there is charged to the deadline.
    DeadlineStream(socket_t sock, std::chrono::microseconds readTimeout,
                   std::chrono::microseconds writeTimeout, milliseconds requestDeadline,
                   std::string received, Clock::time_point firstByte)
        : sock_(sock),
          readTimeout_(readTimeout),
          writeTimeout_(writeTimeout),
          requestDeadline_(requestDeadline),
          readBy_(firstByte + requestDeadline),
          buffered_(std::move(received)) {}

    // The next request, already whole in `received`.
    void restart(std::string received) {
        // Here the read deadline counts from now, since these bytes were already read when the
        // previous answer finished; the write deadline is cleared so that the next answer's first
        // write starts it again.
        buffered_ = std::move(received);
        taken_ = 0;
        readBy_ = Clock::now() + requestDeadline_;
        writeBy_.reset();
    }
    // What was read past the requests served.
    std::string takeBuffered() {
        // taken_ marks how much of buffered_ the library has consumed; e.g. 700 buffered and 500
        // taken leaves 200 bytes that begin the next request.
        std::string rest = buffered_.substr(taken_);
        buffered_.clear();
        taken_ = 0;
        return rest;
    }

    bool is_readable() const override { return wait(POLLIN, readTimeout_, readBy_); }
    bool is_writable() const override {
        // The write deadline starts at the first readiness check of an answer, not at
        // construction, so a slow request does not shorten the time to send its answer; writeBy_
        // is mutable because this method is const.
        if (!writeBy_) {
            writeBy_ = Clock::now() + requestDeadline_;
        }
        return wait(POLLOUT, writeTimeout_, writeBy_);
    }

    ssize_t read(char* ptr, size_t size) override {
        // Only when every buffered byte is consumed does the stream touch the socket; bytes
        // already held are handed out without waiting, whatever the deadline.
        if (taken_ == buffered_.size()) {
            buffered_.clear();
            taken_ = 0;
            if (!is_readable()) {
                return -1;
            }
            // The library reads headers a byte at a time: a buffer spares a call per byte.
            if (size >= readPiece) {
                // A caller asking for at least a full piece reads straight into its own memory,
                // without a copy.
                return receive(ptr, size);
            }
            // A short read fills a 4096-byte piece and hands out its start; the rest serves later
            // calls. On a failed or empty receive the buffer is emptied so taken_ and buffered_
            // stay equal, and 0 or -1 goes back to the library.
            buffered_.resize(readPiece);
            const ssize_t received = receive(buffered_.data(), readPiece);
            buffered_.resize(received > 0 ? static_cast<size_t>(received) : 0);
            if (received <= 0) {
                return received;
            }
        }
        // E.g. a 1-byte read with 4096 buffered and 10 taken copies one byte and moves taken_ to
        // 11.
        const size_t taken = std::min(size, buffered_.size() - taken_);
        std::memcpy(ptr, buffered_.data() + taken_, taken);
        taken_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        ssize_t sent;
        do {
            // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE
            // that would end the process; a send cut short by a signal is retried, and a partial
            // send is returned as is.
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
    // Retries only on EINTR; 0 (peer closed) and other errors go back to the caller.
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
        // The wait ends at whichever comes first, e.g. a 5 s time-out with 2 s left before the
        // deadline polls for at most 2000 ms.
        auto until = Clock::now() + timeout;
        if (deadline) {
            until = std::min(until, *deadline);
        }
        while (true) {
            // Rounding up keeps a remainder below a millisecond from becoming a zero poll that
            // would spin; each retry after EINTR recomputes what is left.
            const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd watched{sock_, events, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
            if (ready > 0) {
                // Hang-up and error count as ready so the following recv or send reports the
                // closed socket instead of the stream waiting out the time-out.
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
    static constexpr size_t readPiece = 4096;

    // readBy_ has a value from construction on; writeBy_ is empty until the first write of each
    // answer.
    std::optional<Clock::time_point> readBy_;
    mutable std::optional<Clock::time_point> writeBy_;
    std::string buffered_;
    size_t taken_ = 0;
};

}  // namespace

// The task queue the listener hands each accepted connection to: the waiting room, and the
// workers it passes whole requests on to.
class ConnectionScheduler final : public httplib::TaskQueue {
public:
    // pool_ is declared before room_, so it exists when the room's thread first calls the
    // callback, and the room is destroyed, stopping its thread, before the pool.
    ConnectionScheduler(DeadlineServer& server, WaitingRoom::Limits limits)
        : pool_(server.workerCount_), room_(limits, [this, &server](WaitingConnection connection) {
              // The connection is captured by value and the lambda is mutable so that it can be
              // moved into serve on the worker.
              pool_.enqueue([this, &server, connection]() mutable {
                  server.serve(std::move(connection), room_);
              });
          }) {}

    // The listener's own call (the server's process_and_close_socket) only admits the
    // connection to the waiting room, which never blocks.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {
        // The room stops first so that no more connections are queued on a pool that is shutting
        // down; connections a worker gives back to a stopped room are closed there.
        room_.stop();
        pool_.shutdown();
    }
    WaitingRoom& room() { return room_; }

private:
    httplib::ThreadPool pool_;
    WaitingRoom room_;
};

DeadlineServer::DeadlineServer(std::chrono::milliseconds requestDeadline, std::size_t workerCount)
    : requestDeadline_(requestDeadline), workerCount_(workerCount) {
    // Runs when the library starts listening, so keep_alive_timeout_sec_ is read as configured by
    // then; capacity and drain keep the defaults of Limits, and scheduler_ stays null until this
    // has run.
    new_task_queue = [this] {
        WaitingRoom::Limits limits;
        limits.idle = std::chrono::seconds(keep_alive_timeout_sec_);
        limits.request = requestDeadline_;
        auto* scheduler = new ConnectionScheduler(*this, limits);
        scheduler_ = scheduler;
        return scheduler;
    };
}

bool DeadlineServer::widenListenQueue() {
    // Issues listen again on the server socket with the system's largest backlog, so svr_sock_
    // must already be bound.
    return ::listen(svr_sock_, SOMAXCONN) == 0;
}

bool DeadlineServer::process_and_close_socket(socket_t sock) {
    WaitingConnection connection;
    connection.socket = sock;
    // The keep-alive allowance travels with the connection through each trip to the waiting room.
    connection.requestsLeft = keep_alive_max_count_;
    scheduler_->room().admit(std::move(connection));
    // Returns at once: the socket now belongs to the waiting room, which closes it on expiry,
    // eviction or stop.
    return true;
}

void DeadlineServer::serve(WaitingConnection connection, WaitingRoom& room) {
    const socket_t sock = connection.socket;
    DeadlineStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                          duration(write_timeout_sec_, write_timeout_usec_), requestDeadline_,
                          std::move(connection.received), connection.firstByte);
    // left counts the requests still allowed on the connection, e.g. a keep-alive maximum of 5
    // allows five; the last is served with close_connection set so its answer ends the connection.
    for (size_t left = connection.requestsLeft; left > 0; --left) {
        bool closed = false;
        bool refused = false;
        const bool served =
                process_request(stream, left == 1, closed, [this, &refused](httplib::Request& req) {
                    // Decided per request, so a refused request marks its own answer and nothing
                    // earlier on the connection.
                    refused = closesConnection_ && closesConnection_(req);
                    if (refused) {
                        // The answer says so.
                        req.headers.erase("Connection");
                        req.headers.emplace("Connection", "close");
                    }
                });
        if (refused && served) {
            // The answer is out; what the peer still sends (the refused body) is dropped, so
            // that it reads the answer rather than a reset.
            ::shutdown(sock, SHUT_WR);
            // The room reads and discards what arrives on a draining connection and closes it at
            // its drain deadline, after 1 MiB, or when the peer closes.
            WaitingConnection draining;
            draining.socket = sock;
            draining.draining = true;
            room.admit(std::move(draining));
            return;
        }
        // An invalid listening socket means the server is stopping, so no further request is
        // served.
        if (!served || closed || refused || svr_sock_ == INVALID_SOCKET) {
            break;
        }
        std::string rest = stream.takeBuffered();
        // A partial next request goes back to the room with the allowance left, freeing the
        // worker; its request deadline then counts from now.
        if (left > 1 && !holdsWholeRequest(rest)) {
            WaitingConnection waiting;
            waiting.socket = sock;
            waiting.firstByte = Clock::now();
            waiting.received = std::move(rest);
            waiting.requestsLeft = left - 1;
            room.admit(std::move(waiting));
            return;
        }
        // A whole next request is served on the same worker from the leftover bytes, with fresh
        // deadlines.
        stream.restart(std::move(rest));
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace zix::preview
