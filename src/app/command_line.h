#pragma once

#include "core/detection.h"
#include "profiles/dj_software.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zix {

// Choices made on the command line before the panel opens, as if picked in its menus.
struct LaunchChoices {
    std::optional<DJSoftware> software;  // --software <rawValue>
    std::optional<int> deckCount;        // --decks <1-4>
    std::optional<FollowMode> followed;  // --follow <master|1-4>
};

struct ParsedCommandLine {
    LaunchChoices choices;
    std::optional<QString> error;  // what to print on standard error before exiting with 2
};

// `arguments` without the program name. Arguments this program does not know (the
// toolkit's own) are left alone.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// The self-check switches come before anything else: the exit status when one of them ran,
// nothing when this is an ordinary start.
std::optional<int> runSelfCheckIfAsked(const QStringList& arguments);

}  // namespace zix
