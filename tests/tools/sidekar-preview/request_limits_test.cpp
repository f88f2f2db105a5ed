// The preview stands in for a public service: hostile bodies, other host names, other sites'
// forms and idle or slow connections must neither crash it nor stall other visitors.
#include "preview_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <string>
#include <vector>

namespace zix::preview::testing {
namespace {

using nlohmann::json;

std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A raw connection to the preview, closed when it goes away.
class RawConnection {
public:
    explicit RawConnection(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(socket_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) const {
        return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Whether the preview has ended the connection (whatever it said before).
    bool endedByPeer() const {
        char buffer[512];
        while (true) {
            const ssize_t received = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received == 0) {
                return true;
            }
            if (received < 0) {
                return errno != EAGAIN && errno != EWOULDBLOCK;
            }
        }
    }
    // Everything the preview sends until it ends the connection, or until `patience` passes.
    std::string everythingUntilEnd(std::chrono::milliseconds patience) const {
        std::string all;
        const auto until = std::chrono::steady_clock::now() + patience;
        char buffer[4096];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
            pollfd watched{socket_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
                return all;
            }
            const ssize_t received = ::recv(socket_, buffer, sizeof buffer, 0);
            if (received <= 0) {
                return all;
            }
            all.append(buffer, static_cast<size_t>(received));
        }
    }
    // Reads until the end of the headers of one answer.
    std::string answerHead() const {
        std::string head;
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(socket_, &c, 1, 0) == 1) {
            head += c;
        }
        return head;
    }

private:
    int socket_;
    bool connected_ = false;
};

TEST(RequestLimits, DeeplyNestedBodiesAreRefusedWithoutBringingTheServiceDown) {
    PreviewProcess preview;
    const std::string event = preview.createEvent("Soirée");
    const std::string token = preview.tokenFor(event);
    const std::string bomb = nested(100000);  // 200 KB
    const struct {
        const char* method;
        std::string path;
        std::string body;
    } calls[] = {
            {"POST", "/api/live-sidekar-library", "{\"tracks\":" + bomb + "}"},
            {"POST", "/api/live-sidekar-performance", nested(8000)},  // within its 16 KB
            {"POST", "/api/live-sidekar-actions", "{\"text\":" + nested(8000) + "}"},
            {"PATCH", "/api/live-sidekar-inbox", nested(8000)},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(std::string(call.method) + " " + call.path);
        auto client = preview.client();
        auto res = std::string(call.method) == "POST"
                           ? client.Post(call.path, bearer(token), call.body, "application/json")
                           : client.Patch(call.path, bearer(token), call.body, "application/json");
        ASSERT_TRUE(res) << "no answer: " << preview.errors();
        EXPECT_EQ(res->status, 400);
        auto alive = preview.client().Get("/");
        ASSERT_TRUE(alive) << "the preview went down";
        EXPECT_EQ(alive->status, 200);
    }
    // Ordinary nesting still parses: 64 levels is a body error, not a depth refusal.
    auto client = preview.client();
    auto shallow = client.Post("/api/live-sidekar-performance", bearer(token), nested(64),
                               "application/json");
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->status, 400);
    EXPECT_EQ(json::parse(shallow->body).value("error", ""),
              "Rapport refusé : Un objet JSON est attendu.")
            << shallow->body;
}

TEST(RequestLimits, OnlyTheListeningAddressIsServedAsHost) {
    PreviewProcess preview;
    const std::string event = preview.createEvent("Soirée");
    const std::string port = std::to_string(preview.port());
    for (const std::string& host :
         {std::string("rebind.attacker.example"), "rebind.attacker.example:" + port,
          "localhost:" + port, std::string("127.0.0.1:1"), "127.0.0.2:" + port}) {
        SCOPED_TRACE(host);
        auto client = preview.client();
        const httplib::Headers headers{{"Host", host}};
        auto area = client.Get("/live-sidekar-dj", headers);
        ASSERT_TRUE(area);
        EXPECT_EQ(area->status, 421);
        EXPECT_EQ(area->body.find(event), std::string::npos) << "events listed";
        auto pairing =
                client.Post("/live-sidekar-dj/pairing", headers, httplib::Params{{"event", event}});
        ASSERT_TRUE(pairing);
        EXPECT_EQ(pairing->status, 421);
        EXPECT_EQ(pairing->body.find("token"), std::string::npos) << "a pairing was issued";
    }
    auto own = preview.client().Get("/live-sidekar-dj");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    EXPECT_NE(own->body.find(event), std::string::npos);
}

TEST(RequestLimits, StateChangingRequestsComeFromTheOwnOriginOrCarryAToken) {
    PreviewProcess preview;
    const std::string event = preview.createEvent("Soirée");
    const std::string token = preview.tokenFor(event);
    const auto created = [&preview] {
        auto area = preview.client().Get("/live-sidekar-dj");
        return area && area->body.find("Fête piégée") != std::string::npos;
    };
    const struct {
        const char* label;
        httplib::Headers headers;
    } foreign[] = {
            {"another site's form", {{"Origin", "http://attacker.example"}}},
            {"a sandboxed or opaque origin", {{"Origin", "null"}}},
            {"same host, other port", {{"Origin", "http://127.0.0.1:1"}}},
            {"other scheme", {{"Origin", "https://127.0.0.1:" + std::to_string(preview.port())}}},
            {"no Origin and no token", {}},
    };
    for (const auto& attempt : foreign) {
        SCOPED_TRACE(attempt.label);
        // A client without the default Origin, so that the table decides it.
        httplib::Client client("127.0.0.1", preview.port());
        auto res = client.Post("/live-sidekar-dj/events", attempt.headers,
                               httplib::Params{{"name", "Fête piégée"}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_FALSE(created());
        auto pairing = client.Post("/live-sidekar-dj/pairing", attempt.headers,
                                   httplib::Params{{"event", event}});
        ASSERT_TRUE(pairing);
        EXPECT_EQ(pairing->status, 403);
        auto guest = client.Post("/live-sidekar-guest", attempt.headers,
                                 httplib::Params{{"event", event},
                                                 {"title", "Levels"},
                                                 {"artist", "Avicii"},
                                                 {"guestName", "Léa"}});
        ASSERT_TRUE(guest);
        EXPECT_EQ(guest->status, 403);
        auto report = client.Post("/api/live-sidekar-performance?event=demo", attempt.headers, "{}",
                                  "application/json");
        ASSERT_TRUE(report);
        EXPECT_EQ(report->status, 403);
    }
    // The page's own form, and the panel's token-bearing calls that send no Origin.
    auto own = preview.client().Post("/live-sidekar-dj/events",
                                     httplib::Params{{"name", "Fête piégée"}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 303);
    EXPECT_TRUE(created());
    httplib::Client panel("127.0.0.1", preview.port());
    auto change = panel.Patch("/api/live-sidekar-inbox", bearer(token),
                              R"({"id":"req-404","status":"accepted","expectedStatus":"new"})",
                              "application/json");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->status, 404);
    // A token does not excuse a foreign Origin.
    httplib::Headers foreignWithToken = bearer(token);
    foreignWithToken.emplace("Origin", "http://attacker.example");
    auto forged = panel.Patch("/api/live-sidekar-inbox", foreignWithToken,
                              R"({"id":"req-404","status":"accepted","expectedStatus":"new"})",
                              "application/json");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);
}

// A refused request whose body is a whole second request, as a page can send with a no-cors
// fetch or a beacon: the hidden request carries no Origin but an Authorization header, so on
// its own it would pass.
TEST(RequestLimits, ARequestHiddenInTheBodyOfARefusedOneNeverRuns) {
    const std::string data = temporaryFolder() + "/data";
    PreviewProcess preview({"--data", data});
    ASSERT_TRUE(preview.running()) << preview.errors();
    const std::string host = "127.0.0.1:" + std::to_string(preview.port());
    const std::string form = "name=Soir%C3%A9e+clandestine";
    const std::string hidden = "POST /live-sidekar-dj/events HTTP/1.1\r\nHost: " + host +
                               "\r\nAuthorization: x\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(form.size()) + "\r\n\r\n" + form;
    const struct {
        const char* label;
        std::string headers;
        const char* refusal;
    } outers[] = {
            {"foreign Origin", "Host: " + host + "\r\nOrigin: http://attacker.example\r\n",
             " 403 "},
            {"foreign Host",
             "Host: rebind.attacker.example:" + std::to_string(preview.port()) + "\r\n", " 421 "},
    };
    for (const auto& outer : outers) {
        SCOPED_TRACE(outer.label);
        RawConnection connection(preview.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send("POST /live-sidekar-dj/events HTTP/1.1\r\n" + outer.headers +
                                    "Content-Type: text/plain\r\nContent-Length: " +
                                    std::to_string(hidden.size()) + "\r\n\r\n" + hidden));
        const std::string answers = connection.everythingUntilEnd(std::chrono::seconds(5));
        EXPECT_EQ(answers.find(std::string("HTTP/1.1") + outer.refusal), 0u) << answers;
        EXPECT_EQ(answers.find("HTTP/1.1", 1), std::string::npos)
                << "the hidden request was answered: " << answers;
    }
    EXPECT_FALSE(std::filesystem::exists(data + "/events")) << "an event file was written";
    auto area = preview.client().Get("/live-sidekar-dj");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->body.find("clandestine"), std::string::npos) << "an event was created";
}

TEST(RequestLimits, IdleAndSilentConnectionsLeaveRoomForOthers) {
    PreviewProcess preview;
    const std::string request =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(preview.port()) + "\r\n\r\n";
    // Eight keep-alive connections that stay idle after one answer, as a browser leaves them.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 8; ++i) {
        auto connection = std::make_unique<RawConnection>(preview.port());
        ASSERT_TRUE(connection->connected());
        ASSERT_TRUE(connection->send(request));
        ASSERT_NE(connection->answerHead().find(" 200 "), std::string::npos);
        held.push_back(std::move(connection));
    }
    // Sixty-four visitors that start a request and stop sending.
    for (int i = 0; i < 64; ++i) {
        auto connection = std::make_unique<RawConnection>(preview.port());
        ASSERT_TRUE(connection->connected());
        ASSERT_TRUE(connection->send("POST /api/live-sidekar-performance HTTP/1.1\r\nHost: "));
        held.push_back(std::move(connection));
    }
    // Everyone else is still answered while all of them are open; the bound is the client's
    // patience, far above a normal answer, not a speed target.
    for (int i = 0; i < 5; ++i) {
        httplib::Client client("127.0.0.1", preview.port());
        client.set_read_timeout(3);
        client.set_write_timeout(3);
        auto res = client.Get("/");
        ASSERT_TRUE(res) << "request " << i << " not answered while connections are held";
        EXPECT_EQ(res->status, 200);
    }
}

// Local programs that each hold a connection and send one byte of their headers every 1.5 s,
// within the read time-out; one that the preview ends is replaced at once, so that `count`
// stay open. Many threads connect (a handshake may take a second or more when the listen
// queue overflows), one keeps the pace.
// Stops when it goes away, or after a minute and a half whatever happens.
class SlowSenders {
public:
    SlowSenders(int port, std::size_t count)
        : port_(port),
          count_(count),
          headers_("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: "),
          until_(Clock::now() + std::chrono::seconds(90)),
          trickling_([this] { trickle(); }) {
        for (int i = 0; i < 32; ++i) {
            connecting_.emplace_back([this] { connect(); });
        }
    }
    ~SlowSenders() {
        done_ = true;
        for (std::thread& thread : connecting_) {
            thread.join();
        }
        trickling_.join();
    }

    // Waits, at most `patience`, until all of them hold a connection at once.
    bool allHeld(std::chrono::seconds patience) const {
        const auto until = Clock::now() + patience;
        while (held_ < count_ && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return held_ >= count_;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Sender {
        std::unique_ptr<RawConnection> connection;
        std::size_t sent = 0;
        Clock::time_point next;
    };

    bool running() const { return !done_ && Clock::now() < until_; }

    // Sends the next byte; false when the preview ended the connection.
    bool sendNext(Sender& sender) const {
        const char byte = sender.sent < headers_.size() ? headers_[sender.sent] : 'a';
        ++sender.sent;
        sender.next = Clock::now() + std::chrono::milliseconds(1500);
        return !sender.connection->endedByPeer() && sender.connection->send(std::string(1, byte));
    }

    void connect() {
        while (running()) {
            if (held_ >= count_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            Sender sender;
            sender.connection = std::make_unique<RawConnection>(port_);
            if (sender.connection->connected() && sendNext(sender)) {
                std::lock_guard lock(mutex_);
                opened_.push_back(std::move(sender));
                ++held_;
            }
        }
    }

    void trickle() {
        std::vector<Sender> senders;
        while (running()) {
            {
                std::lock_guard lock(mutex_);
                std::move(opened_.begin(), opened_.end(), std::back_inserter(senders));
                opened_.clear();
            }
            std::erase_if(senders, [this](Sender& sender) {
                if (Clock::now() < sender.next || sendNext(sender)) {
                    return false;
                }
                --held_;
                return true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    int port_;
    std::size_t count_;
    std::string headers_;
    Clock::time_point until_;
    std::atomic<bool> done_ = false;
    std::atomic<std::size_t> held_ = 0;
    std::mutex mutex_;
    std::vector<Sender> opened_;
    std::thread trickling_;
    std::vector<std::thread> connecting_;
};

// Three hundred slow senders at once: a whole request from anyone else is still answered at
// once.
TEST(RequestLimits, SlowSendersHoldNoWorkerFromWholeRequests) {
    PreviewProcess preview;
    SlowSenders slow(preview.port(), 300);
    // Under a heavy load the last of them may still be connecting: the measure starts anyway.
    if (!slow.allHeld(std::chrono::seconds(20))) {
        std::cout << "[ slow senders ] not all connected after 20 s\n";
    }
    // A few bytes each, well into their requests.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 5; ++i) {
        httplib::Client client("127.0.0.1", preview.port());
        client.set_connection_timeout(10);
        client.set_read_timeout(10);
        const auto asked = std::chrono::steady_clock::now();
        auto res = client.Get("/");
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - asked));
        EXPECT_TRUE(res) << "request " << i << " not answered within 10 s";
        EXPECT_EQ(res ? res->status : 0, 200);
    }
    std::cout << "[ answered among slow senders ]";
    for (const auto wait : waits) {
        std::cout << ' ' << wait.count() << " ms";
    }
    std::cout << '\n';
    // The quickest of five, so that a loaded machine does not decide.
    EXPECT_LT(*std::min_element(waits.begin(), waits.end()), std::chrono::seconds(1));
}

TEST(RequestLimits, ATricklingSenderIsCutOffWhileWholeRequestsAreServed) {
    PreviewProcess preview;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(preview.port()) + "\r\n";
    // Each sends one more byte every second, well within the read time-out, and never ends.
    const struct {
        const char* label;
        std::string start;
    } tricklers[] = {
            {"headers", "GET / HTTP/1.1\r\n" + host + "X-Padding: "},
            {"body", "POST /api/live-sidekar-performance?event=demo HTTP/1.1\r\n" + host +
                             "Origin: " + preview.origin() +
                             "\r\nContent-Type: application/json\r\nContent-Length: "
                             "100000\r\n\r\n{\"a\":\""},
    };
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (const auto& trickler : tricklers) {
        connections.push_back(std::make_unique<RawConnection>(preview.port()));
        ASSERT_TRUE(connections.back()->connected());
        ASSERT_TRUE(connections.back()->send(trickler.start));
    }
    // A whole request that comes in three pieces a second apart is still answered.
    RawConnection patient(preview.port());
    ASSERT_TRUE(patient.connected());
    for (const std::string& piece :
         {std::string("GET / HTTP/1.1\r\n"), host, std::string("\r\n")}) {
        ASSERT_TRUE(patient.send(piece));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_NE(patient.answerHead().find(" 200 "), std::string::npos);

    // Two minutes of trickling at most; the preview's deadline is far shorter.
    std::vector<bool> ended(std::size(tricklers), false);
    for (int second = 0;
         second < 120 && std::find(ended.begin(), ended.end(), false) != ended.end(); ++second) {
        for (size_t i = 0; i < connections.size(); ++i) {
            ended[i] = ended[i] || connections[i]->endedByPeer() || !connections[i]->send("a");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (size_t i = 0; i < connections.size(); ++i) {
        EXPECT_TRUE(ended[i]) << tricklers[i].label << ": still held after two minutes";
    }
    auto alive = preview.client().Get("/");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 200);
}

}  // namespace
}  // namespace zix::preview::testing
