#pragma once

#include <httplib.h>
#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zix::preview::testing {

// The real sidekar-preview program, started with --port 0 --quiet and the given options.
// It is stopped with SIGTERM when the object goes away.
class PreviewProcess {
public:
    explicit PreviewProcess(std::vector<std::string> options = {});
    ~PreviewProcess();
    PreviewProcess(const PreviewProcess&) = delete;
    PreviewProcess& operator=(const PreviewProcess&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // When the program ended before listening, its exit status.
    int exitStatus() const { return exitStatus_; }
    // What the program wrote to stderr so far.
    std::string errors() const;

    // A client on 127.0.0.1 that sends the preview's own Origin, as its pages do.
    httplib::Client client() const;
    // Stops the program and waits for it; returns its exit status.
    int stop();
    // Ends the program at once (SIGKILL), as a crash would, and waits for it.
    void kill();

    // DJ area shortcuts.
    std::string createEvent(const std::string& name) const;
    nlohmann::json downloadPairing(const std::string& eventId) const;
    std::string tokenFor(const std::string& eventId) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
    std::string errorFile_;
};

httplib::Headers bearer(const std::string& token);
std::string randomHexToken();
std::string sha256Hex(const std::string& text);

// Writes a file into a fresh temporary folder and returns its path.
std::string writeTemporaryFile(const std::string& name, const std::string& content);
std::string temporaryFolder();

// The JSON inside <script type="application/json" id="sidekar-demo-catalog">.
nlohmann::json embeddedCatalog(const std::string& html);

}  // namespace zix::preview::testing
