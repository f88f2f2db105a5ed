#pragma once

#include <QUrl>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace zix::test {

// What the server saw of one request.
struct ReceivedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, without httplib's own
    std::string body;

    // The value of a header (names compared without case); empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

// The answer the server gives to every request.
struct CannedResponse {
    CannedResponse() = default;
    CannedResponse(int status, std::string contentType, std::string body,
                   std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status),
          contentType(std::move(contentType)),
          body(std::move(body)),
          headers(std::move(headers)) {}

    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A real HTTP/1.1 server on 127.0.0.1 and an ephemeral port, serving in its own thread
// and recording every request it receives.
class TestHttpServer {
public:
    explicit TestHttpServer(CannedResponse response = {});
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QUrl origin() const;
    std::vector<ReceivedRequest> received() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    CannedResponse response_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> received_;
};

}  // namespace zix::test
