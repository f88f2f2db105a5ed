#include "test_site.h"

#include <algorithm>
#include <optional>

namespace zix::testing {

TestSite::TestSite() {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // One handler for GET, POST and OPTIONS on every path, so preflights are recorded and answered
    // as well.
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Options(".*", handler);
    // Binding before the thread starts means port_ is known once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

TestSite::~TestSite() {
    // Set first, so a slow attachment still streaming stops writing and lets stop() and join()
    // finish.
    stopping_ = true;
    server_.stop();
    thread_.join();
}

void TestSite::page(const std::string& path, std::string html) {
    answer(path, Answer{200, "text/html; charset=utf-8", std::move(html), {}});
}

void TestSite::answer(const std::string& path, Answer answer) {
    const std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

void TestSite::redirect(const std::string& path, const std::string& location) {
    answer(path, Answer{302, "text/plain", "moved", {{"Location", location}}});
}

void TestSite::slowAttachment(const std::string& path, const std::string& fileName,
                              std::size_t total, std::size_t chunk,
                              std::chrono::milliseconds interval, std::chrono::milliseconds wait) {
    const std::lock_guard lock(mutex_);
    slow_[path] = {fileName, total, chunk, interval, wait};
}

void TestSite::allowEveryOrigin() {
    const std::lock_guard lock(mutex_);
    everyOrigin_ = true;
}

std::vector<TestSite::Seen> TestSite::seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<TestSite::Seen> TestSite::seenAt(const std::string& path) const {
    std::vector<Seen> found;
    for (const Seen& each : seen()) {
        if (each.path == path) {
            found.push_back(each);
        }
    }
    return found;
}

void TestSite::handle(const httplib::Request& request, httplib::Response& response) {
    Answer answer{404, "text/plain", "missing", {}};
    bool everyOrigin = false;
    std::optional<Slow> slow;
    {
        const std::lock_guard lock(mutex_);
        everyOrigin = everyOrigin_;
        // Recorded before any answer is chosen, preflights and unanswered paths included.
        seen_.push_back({request.method, request.path, request.get_header_value("Host"),
                         request.get_header_value("Authorization"),
                         request.get_header_value("X-Own"),
                         request.get_header_value("Accept-Language")});
        if (const auto found = answers_.find(request.path); found != answers_.end()) {
            answer = found->second;
        }
        if (const auto found = slow_.find(request.path); found != slow_.end()) {
            slow = found->second;
        }
    }
    // Preflights get a bare 204 with the allowed headers and methods; other cross-origin requests
    // get the same allow headers on top of their usual answer.
    if (everyOrigin && request.has_header("Origin")) {
        response.set_header("Access-Control-Allow-Origin", request.get_header_value("Origin"));
        response.set_header("Access-Control-Allow-Headers", "Authorization, X-Own");
        response.set_header("Access-Control-Allow-Methods", "GET, POST");
        if (request.method == "OPTIONS") {
            response.status = 204;
            return;
        }
    }
    // A slow path takes precedence over a registered answer: the response waits `wait`, then
    // streams `total` bytes of 'z' in pieces of at most `chunk`, sleeping `interval` before each
    // one.
    if (slow) {
        std::this_thread::sleep_for(slow->wait);
        response.set_header("Content-Disposition",
                            "attachment; filename=\"" + slow->fileName + "\"");
        response.set_content_provider(
                slow->total, "application/octet-stream",
                [this, slow = *slow](std::size_t, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(slow.interval);
                    const std::string bytes(std::min(length, slow.chunk), 'z');
                    // Returning false ends the stream once the site is being destroyed or a write
                    // fails.
                    return !stopping_ && sink.write(bytes.data(), bytes.size());
                });
        return;
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    response.set_content(answer.body, answer.contentType);
}

}  // namespace zix::testing
