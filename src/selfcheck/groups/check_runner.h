#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace zix {

// Where the check groups write. Each call is one whole line; the line break is added.
struct CheckReporter {
    std::function<void(const QString&)> pass;  // standard output
    std::function<void(const QString&)> fail;  // standard error
};

// PASS lines on standard output, FAIL lines on standard error, in UTF-8, flushed at once so
// that the two streams keep their order when they share a terminal.
CheckReporter standardStreams();

// One check of a group: its name is what a failure reports.
struct NamedCheck {
    QString name;
    std::function<bool()> holds;
};

// Runs the checks in order. The first that does not hold writes "FAIL: " and its name and
// ends the group (later checks do not run); when all hold, writes the group's PASS line.
// True when all held.
[[nodiscard]] bool runChecks(const std::vector<NamedCheck>& checks, const QString& passLine,
                             const CheckReporter& reporter);

}  // namespace zix
