#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zix::preview {

// Whether `bytes` start with a request a worker can serve without waiting on the sender: its
// headers whole, and its body whole when it announces a length of at most bodyWaitBytes. A
// request that will never fit (headers over headWaitBytes, a longer or chunked body) counts
// as whole too: the worker reads the rest, or refuses it, under its own deadline.
bool holdsWholeRequest(std::string_view bytes);

inline constexpr std::size_t headWaitBytes = 64 * 1024;
inline constexpr std::size_t bodyWaitBytes = 64 * 1024;

// A connection between requests, or before its first.
struct WaitingConnection {
    socket_t socket = INVALID_SOCKET;
    std::string received;                             // bytes already read and not yet served
    std::size_t requestsLeft = 0;                     // keep-alive requests it may still make
    std::chrono::steady_clock::time_point firstByte;  // of the request under way, if any
    bool draining = false;  // refused: what comes is dropped until the peer is done
};

// One thread that holds every connection while its next request arrives, and hands it to a
// worker only once the request is whole. A sender that trickles (one byte now and then)
// holds a socket here and no worker, so the workers stay free for whole requests. Holds at
// most `capacity` connections: past that, the one waiting longest is closed.
class WaitingRoom {
public:
    using Ready = std::function<void(WaitingConnection)>;

    struct Limits {
        std::size_t capacity = 512;
        std::chrono::milliseconds idle{2000};      // before a request's first byte
        std::chrono::milliseconds request{10000};  // from the first byte to the whole request
        std::chrono::milliseconds drain{1000};     // what a refused peer sends is dropped
    };

    WaitingRoom(Limits limits, Ready ready);
    ~WaitingRoom();
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    // Takes the connection in (from any thread); closes it when the room has stopped.
    void admit(WaitingConnection connection);
    // Closes every connection held and ends the thread.
    void stop();

private:
    struct Held {
        WaitingConnection connection;
        std::chrono::steady_clock::time_point since;     // admitted
        std::chrono::steady_clock::time_point deadline;  // closed then, unless handed on
        std::size_t drained = 0;
    };

    void run();
    void takeAdmitted();
    void receive(std::list<Held>::iterator held);
    std::chrono::steady_clock::time_point deadlineOf(
            const WaitingConnection& connection, std::chrono::steady_clock::time_point now) const;

    Limits limits_;
    Ready ready_;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<WaitingConnection> admitted_;
    bool stopped_ = false;
    std::list<Held> held_;  // oldest first
    std::thread thread_;
};

}  // namespace zix::preview
