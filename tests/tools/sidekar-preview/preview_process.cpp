/*
 * Starts the real preview program as a child process on a free port and drives it over HTTP for
 * the tests. The constructor spawns it with stdout on a pipe and stderr in a file, then reads the
 * first stdout line to learn the port; if no listening line arrives, it stops the child at once,
 * so running() is false and exitStatus() holds the result. stop(), kill() and the destructor all
 * clear pid_ and port_, so whichever comes first does the work and later calls only return the
 * stored status. The remaining free functions build headers, tokens, hashes, temporary folders and
 * catalog extraction shared by the test files.
 */
#include "preview_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zix::preview::testing {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the program's first stdout line, waiting at most 20 s.
std::string firstLine(int fd) {
    std::string line;
    // Polling in 200 ms steps re-checks the deadline even when the child writes nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        char c = 0;
        // read returns 0 at end of file, once the child has exited or closed stdout, and the
        // partial line is returned.
        if (read(fd, &c, 1) != 1) {
            break;  // the program ended
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

}  // namespace

PreviewProcess::PreviewProcess(std::vector<std::string> options) {
    errorFile_ = temporaryFolder() + "/stderr.txt";
    // With --port 0 the program picks a free port and reports it on its first stdout line; the
    // caller's options follow the fixed ones.
    std::vector<std::string> args = {SIDEKAR_PREVIEW_EXE, "--port", "0", "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        // argv points into the strings of args, so args must stay alive and unchanged until
        // posix_spawn returns.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on stdout, which does
    // not carry the flag, remains open there.
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // stderr goes to a file created with mode 0600 and truncated, read back later by errors().
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file when the child exits, instead
    // of waiting out the whole 20 s.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    const std::string line = firstLine(out[0]);
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) {
        // atoi reads the digits up to the first non-digit, so "...127.0.0.1:41234" gives 41234.
        port_ = std::atoi(line.c_str() + prefix.size());
        return;
    }
    // Without the listening line the child is stopped now; port_ stays 0, so running() is false.
    exitStatus_ = stop();
}

std::string PreviewProcess::errors() const {
    return readAll(errorFile_);
}

PreviewProcess::~PreviewProcess() {
    stop();
}

int PreviewProcess::stop() {
    // After stop() or kill(), pid_ is -1, so later calls, including the destructor's, only return
    // the stored status.
    if (pid_ <= 0) {
        return exitStatus_;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
    // A normal exit gives its code; death by a signal gives 128 plus its number, e.g. SIGTERM (15)
    // gives 143.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
}

void PreviewProcess::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
    // SIGKILL is 9, so this is always 137 without reading status.
    exitStatus_ = 128 + SIGKILL;
}

httplib::Client PreviewProcess::client() const {
    // A new client on each call, so headers or timeouts set by one test step do not carry over to
    // the next.
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(10);
    c.set_read_timeout(20);
    // What a browser sends from the preview's own pages.
    c.set_default_headers({{"Origin", origin()}});
    return c;
}

std::string PreviewProcess::createEvent(const std::string& name) const {
    auto res = client().Post("/live-sidekar-dj/events", httplib::Params{{"name", name}});
    // Creation must answer with a 303 and the new id in X-Event-Id; anything else throws.
    if (!res || res->status != 303 || !res->has_header("X-Event-Id")) {
        throw std::runtime_error("event not created");
    }
    return res->get_header_value("X-Event-Id");
}

nlohmann::json PreviewProcess::downloadPairing(const std::string& eventId) const {
    auto res = client().Post("/live-sidekar-dj/pairing", httplib::Params{{"event", eventId}});
    if (!res || res->status != 200) {
        throw std::runtime_error("no pairing file");
    }
    return nlohmann::json::parse(res->body);
}

std::string PreviewProcess::tokenFor(const std::string& eventId) const {
    // Each call downloads a new pairing, so it yields a new token every time.
    return downloadPairing(eventId)["token"].get<std::string>();
}

httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

std::string randomHexToken() {
    // Seeded once per test program; 16 divides 2^64, so the modulo spreads the digits evenly.
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 64; ++i) {
        token += digits[generator() % 16];
    }
    return token;
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        // High nibble first, so the 32 digest bytes become 64 lowercase hex characters.
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string temporaryFolder() {
    // Every folder made here goes away when the test program ends.
    struct Folders {
        std::vector<std::string> paths;
        // The static object is destroyed at program exit; the error_code overload keeps a failed
        // removal from throwing then.
        ~Folders() {
            for (const std::string& path : paths) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        }
    };
    static Folders folders;
    std::string pattern = ::testing::TempDir() + "sidekar-preview-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path of the created
    // folder.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp");
    }
    folders.paths.push_back(pattern);
    return pattern;
}

std::string writeTemporaryFile(const std::string& name, const std::string& content) {
    const std::string path = temporaryFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

nlohmann::json embeddedCatalog(const std::string& html) {
    const std::string open = "<script type=\"application/json\" id=\"sidekar-demo-catalog\">";
    const auto start = html.find(open);
    // The closing tag is searched from the opening one; if the opening tag is missing, the search
    // from npos also returns npos.
    const auto end = html.find("</script>", start);
    if (start == std::string::npos || end == std::string::npos) {
        return nullptr;
    }
    // With no callback and exceptions turned off, bad JSON yields a discarded value instead of
    // throwing.
    return nlohmann::json::parse(html.substr(start + open.size(), end - start - open.size()),
                                 nullptr, false);
}

}  // namespace zix::preview::testing
