#include "test_site.h"

namespace zix::testing {

TestSite::TestSite() {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Options(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

TestSite::~TestSite() {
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
    {
        const std::lock_guard lock(mutex_);
        everyOrigin = everyOrigin_;
        seen_.push_back({request.method, request.path, request.get_header_value("Host"),
                         request.get_header_value("Authorization"),
                         request.get_header_value("X-Own"),
                         request.get_header_value("Accept-Language")});
        if (const auto found = answers_.find(request.path); found != answers_.end()) {
            answer = found->second;
        }
    }
    if (everyOrigin && request.has_header("Origin")) {
        response.set_header("Access-Control-Allow-Origin", request.get_header_value("Origin"));
        response.set_header("Access-Control-Allow-Headers", "Authorization, X-Own");
        response.set_header("Access-Control-Allow-Methods", "GET, POST");
        if (request.method == "OPTIONS") {
            response.status = 204;
            return;
        }
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    response.set_content(answer.body, answer.contentType);
}

}  // namespace zix::testing
