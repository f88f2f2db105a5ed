/*
 * Reads standard input whenever the QSocketNotifier on descriptor 0 reports it readable, gathers
 * the bytes in pending_, and emits lineReceived for each non-blank line without its newline. A
 * partial line waits in pending_ for the next read. At end of input the notifier is disabled and
 * any non-blank remainder is emitted. An unfinished line that grows past 1 MiB is dropped and
 * lineTooLong emitted.
 */
#include "command_input.h"

#include <unistd.h>
#include <cerrno>

namespace zix::simulator {

namespace {

constexpr qsizetype longestLine = 1 << 20;

}  // namespace

CommandInput::CommandInput(QObject* parent)
    : QObject(parent), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &CommandInput::readAvailable);
}

void CommandInput::readAvailable() {
    char buffer[65536];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted or not-yet-ready read is not an end: return and wait for the next activation.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // A count of 0 (end of input) or any other error ends reading. Disabling the notifier keeps it
    // from firing again and again on a descriptor that has nothing more to give.
    if (count <= 0) {
        // End of input: the window stays until it is closed or told to quit.
        notifier_.setEnabled(false);
        if (!pending_.trimmed().isEmpty()) {
            emit lineReceived(pending_);
        }
        pending_.clear();
        return;
    }
    pending_.append(buffer, count);
    qsizetype newline;
    while ((newline = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(newline);
        pending_.remove(0, newline + 1);
        if (!line.trimmed().isEmpty()) {
            emit lineReceived(line);
        }
    }
    // Checked after splitting, so only an unterminated remainder over 1 << 20 = 1048576 bytes is
    // dropped.
    if (pending_.size() > longestLine) {
        pending_.clear();
        emit lineTooLong();
    }
}

}  // namespace zix::simulator
