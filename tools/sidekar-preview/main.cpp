// sidekar-preview: a local stand-in for the hosted Live Sidekar service, so the panel runs and
// is tested without the real one. Listens on 127.0.0.1 only.
#include "api_routes.h"
#include "catalog_file.h"
#include "demo_catalog.h"
#include "event_store.h"
#include "options.h"
#include "page_routes.h"
#include "request_deadline.h"
#include "request_guard.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <csignal>
#include <iostream>
#include <thread>

using namespace zix::preview;

namespace {

void installLogger(httplib::Server& server) {
    // Method, path (never the query) and status; whether a bearer token came, never its value.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const std::string line =
                req.method + ' ' + req.path + ' ' + std::to_string(res.status) +
                (req.has_header("Authorization") ? " auth=bearer\n" : " auth=none\n");
        std::clog << line << std::flush;
    });
}

// Workers serve whole requests only (a waiting room holds connections until then); the
// headroom is for large uploads and for slow readers of large answers, which hold a worker
// until the deadline below ends them.
constexpr std::size_t workerCount = 128;
// A request, and then its answer, each take at most this long; real ones take milliseconds.
constexpr std::chrono::seconds requestDeadline(10);

// No connection may linger: a request must arrive whole within the deadline below (a large
// body keeps arriving, each read within the read time-out), and an idle keep-alive connection
// is closed soon after its last answer.
void limitConnections(httplib::Server& server) {
    server.set_read_timeout(2, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(100);
}

// Stops the server on SIGINT or SIGTERM; the signals are blocked in every other thread.
std::thread signalWatcher(httplib::Server& server, sigset_t signals) {
    return std::thread([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions({argv + 1, argv + argc});
    if (!options) {
        std::cerr << "sidekar-preview : " << options.error << '\n' << usageText;
        return 2;
    }
    if (options.value->help) {
        std::cout << usageText;
        return 0;
    }
    std::vector<Track> catalog = demoCatalog();
    if (options.value->catalogFile) {
        auto loaded = loadCatalogFile(*options.value->catalogFile);
        if (!loaded) {
            std::cerr << "sidekar-preview : catalogue refusé (" << *options.value->catalogFile
                      << ") : " << loaded.error << '\n';
            return 2;
        }
        catalog = std::move(*loaded.value);
    }
    std::optional<std::filesystem::path> dataDir;
    if (options.value->dataDir) {
        dataDir = *options.value->dataDir;
    }
    EventStore store(std::move(catalog), dataDir);
    for (const std::string& warning : store.loadSaved()) {
        std::cerr << "sidekar-preview : fichier ignoré : " << warning << '\n';
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DeadlineServer server(requestDeadline, workerCount);
    // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second preview share
    // the port and answer half of the requests. TCP_NODELAY, inherited by every accepted
    // connection: the headers and the body of an answer are two writes, and without it the
    // second waits for the client's delayed acknowledgement (about 40 ms per keep-alive
    // request).
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    server.set_tcp_nodelay(true);
    limitConnections(server);
    server.set_payload_max_length(32u << 20);
    // Referrer-Policy same-origin: other sites get no referrer (event addresses stay private),
    // while the page's own forms and fetches keep their real Origin for the request guard
    // (under no-referrer a browser sends "Origin: null" even to the same origin).
    server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "same-origin"}});
    if (!options.value->quiet) {
        installLogger(server);
    }
    ServiceSettings settings;
    settings.port = options.value->port;
    if (settings.port == 0) {
        settings.port = server.bind_to_any_port("127.0.0.1");
        if (settings.port < 0) {
            std::cerr << "sidekar-preview : aucun port libre sur 127.0.0.1\n";
            return 1;
        }
    } else if (!server.bind_to_port("127.0.0.1", settings.port)) {
        std::cerr << "sidekar-preview : port " << settings.port << " indisponible sur 127.0.0.1\n";
        return 1;
    }
    server.widenListenQueue();
    installRequestGuard(server, settings);
    installPageRoutes(server, store, settings);
    installApiRoutes(server, store, settings);

    std::thread watcher = signalWatcher(server, signals);
    std::cout << "listening on http://127.0.0.1:" << settings.port << std::endl;
    const bool clean = server.listen_after_bind();
    if (watcher.joinable()) {
        // A listen failure ends without a signal: send one so the watcher returns.
        pthread_kill(watcher.native_handle(), SIGTERM);
        watcher.join();
    }
    return clean ? 0 : 1;
}
