#pragma once

#include "capture/portal/capture_backend.h"
#include "core/detection.h"
#include "profiles/dj_software.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zix {

// Choices made on the command line before the panel opens, as if picked in its menus.
struct LaunchChoices {
    std::optional<DJSoftware> software;     // --software <rawValue>
    std::optional<int> deckCount;           // --decks <1-4>
    std::optional<FollowMode> followed;     // --follow <1-4|master|playing>
    std::optional<CaptureBackend> capture;  // --capture x11|portal
};

// What the command line asks for besides opening the panel.
enum class CommandLineRequest { startPanel, showHelp, showVersion };

struct ParsedCommandLine {
    LaunchChoices choices;
    CommandLineRequest request = CommandLineRequest::startPanel;
    std::optional<QString> error;  // what to print on standard error before exiting with 2
};

// `arguments` without the program name. The toolkit's own options (-platform, -style, …)
// and everything after --webEngineArgs are left to Qt; any other argument this program
// does not know is an error.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// The short French help of --help; its first line is the usage line.
QString helpText();

// The help's first line, also printed after a refused argument.
QString usageLine();

// The one line of --version.
QString versionText();

// The self-check switches come before anything else: the exit status when one of them ran,
// nothing when this is an ordinary start.
std::optional<int> runSelfCheckIfAsked(const QStringList& arguments);

}  // namespace zix
