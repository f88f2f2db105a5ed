#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zix::testing {

// A small HTTP server on 127.0.0.1 for what the preview service does not offer: iframes,
// redirects, error pages, another origin (the same server as "localhost"). It records the
// host and the Authorization header of every request.
class TestSite {
public:
    struct Answer {
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        httplib::Headers headers;
    };
    struct Seen {
        std::string method;
        std::string path;  // without the query
        std::string host;
        std::string authorization;  // empty when absent
        std::string ownHeader;      // X-Own
        std::string acceptLanguage;
    };

    TestSite();
    ~TestSite();

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The same server as another origin.
    std::string otherOrigin() const { return "http://localhost:" + std::to_string(port_); }

    void page(const std::string& path, std::string html);
    void answer(const std::string& path, Answer answer);
    void redirect(const std::string& path, const std::string& location);
    // Sends `total` bytes as an attachment named `fileName`, a chunk every `interval`, the way
    // a large file comes from a slow server; its headers come after `wait`.
    void slowAttachment(const std::string& path, const std::string& fileName, std::size_t total,
                        std::size_t chunk, std::chrono::milliseconds interval,
                        std::chrono::milliseconds wait = {});
    // Answers every origin's preflight and lets every origin read the answers, including
    // requests that carry an Authorization header: a logging server of an attacker.
    void allowEveryOrigin();

    std::vector<Seen> seen() const;
    std::vector<Seen> seenAt(const std::string& path) const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Seen> seen_;
    bool everyOrigin_ = false;
    struct Slow {
        std::string fileName;
        std::size_t total = 0;
        std::size_t chunk = 0;
        std::chrono::milliseconds interval{0};
        std::chrono::milliseconds wait{0};
    };
    std::map<std::string, Slow> slow_;
    std::atomic<bool> stopping_ = false;
};

}  // namespace zix::testing
