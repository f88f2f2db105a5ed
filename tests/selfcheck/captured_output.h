#pragma once

#include "selfcheck/groups/check_runner.h"

#include <QStringList>

namespace zix::testing {

// What the check groups wrote, stream by stream.
struct CapturedOutput {
    QStringList passed;  // standard output lines
    QStringList failed;  // standard error lines

    CheckReporter reporter() {
        return CheckReporter{[this](const QString& line) { passed << line; },
                             [this](const QString& line) { failed << line; }};
    }
};

}  // namespace zix::testing
