#pragma once

#include "capture/reading/text_recognizer.h"
#include "selfcheck/groups/check_runner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zix {

// Which self-check the command line asks for.
struct SelfCheckRequest {
    enum class Kind {
        core,        // "--core-self-test": connection, detection, software, preflight
        full,        // "--self-test": the same, then text recognition
        screenshot,  // "--test-rekordbox-screenshot" PATH
    };
    Kind kind = Kind::core;
    QString screenshotPath;

    friend bool operator==(const SelfCheckRequest&, const SelfCheckRequest&) = default;
};

// The switches, looked for in this order, each matching a whole argument only:
// "--core-self-test", "--self-test", then "--test-rekordbox-screenshot" followed by a path.
// Nothing means an ordinary start, also when the screenshot switch is the last argument.
std::optional<SelfCheckRequest> selfCheckRequest(const QStringList& arguments);

// Runs a request's groups in order, stopping at the first failure; the exit status (0 or 1).
// The recogniser is made only when the request reads images.
int runSelfCheck(const SelfCheckRequest& request, const CheckReporter& reporter,
                 const std::function<std::unique_ptr<TextRecognizer>()>& makeRecognizer);

// The program's entry for the switches (arguments without the program name): the exit status
// when a self-check ran, nothing for an ordinary start. Writes to the standard streams and
// needs no display: without a chosen Qt platform it draws offscreen.
std::optional<int> runSelfCheckCommand(const QStringList& arguments);

}  // namespace zix
