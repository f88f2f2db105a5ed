#include "test_http_server.h"

#include <httplib.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace zix::test {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // The four-iterator form of equal returns false for different lengths; the unsigned char cast
    // keeps tolower defined for bytes above 127.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// httplib adds the peer's and its own addresses to the request headers.
bool addedByServer(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

}  // namespace

// Returns the first match in arrival order; an absent header and one sent empty both give an empty
// string, which hasHeader tells apart.
std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool ReceivedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&name](const auto& entry) { return sameName(entry.first, name); });
}

TestHttpServer::TestHttpServer(CannedResponse response)
    : server_(std::make_unique<httplib::Server>()), response_(std::move(response)) {
    const httplib::Server::Handler handler = [this](const httplib::Request& request,
                                                    httplib::Response& reply) {
        ReceivedRequest seen{request.method, request.path, request.params, {}, request.body};
        for (const auto& [name, value] : request.headers) {
            if (!addedByServer(name)) {
                seen.headers.emplace_back(name, value);
            }
        }
        {
            // The handler runs on server threads while tests call received() from theirs, so both
            // sides lock mutex_.
            const std::lock_guard lock(mutex_);
            received_.push_back(std::move(seen));
        }
        reply.status = response_.status;
        for (const auto& [name, value] : response_.headers) {
            reply.set_header(name, value);
        }
        // With an empty canned body, no content is set, so contentType is not used.
        if (!response_.body.empty()) {
            reply.set_content(response_.body, response_.contentType);
        }
    };
    // One request per connection, so stop() never waits on an idle keep-alive connection.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", handler);
    server_->Patch(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // A non-positive port means the bind failed; throwing here happens before any thread exists
    // that would need a join.
    if (port_ <= 0) {
        throw std::runtime_error("test HTTP server could not bind 127.0.0.1");
    }
    // The socket already listens: connections made before the thread runs wait in the backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it.
    for (int wait = 0; !server_->is_running(); ++wait) {
        if (wait == 10000) {
            std::terminate();  // the accept loop never started
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::~TestHttpServer() {
    // stop() ends the accept loop, which is what lets join() return.
    server_->stop();
    thread_.join();
}

QUrl TestHttpServer::origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

std::vector<ReceivedRequest> TestHttpServer::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

}  // namespace zix::test
