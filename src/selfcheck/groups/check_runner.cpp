#include "selfcheck/groups/check_runner.h"

#include <QByteArray>

#include <cstdio>

namespace zix {

namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

CheckReporter standardStreams() {
    return CheckReporter{[](const QString& line) { writeLine(stdout, line); },
                         [](const QString& line) { writeLine(stderr, line); }};
}

bool runChecks(const std::vector<NamedCheck>& checks, const QString& passLine,
               const CheckReporter& reporter) {
    for (const NamedCheck& check : checks) {
        if (!check.holds()) {
            reporter.fail(QStringLiteral("FAIL: ") + check.name);
            return false;
        }
    }
    reporter.pass(passLine);
    return true;
}

}  // namespace zix
