#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zix {

// When a process started, in whole milliseconds since 1970, from its start in clock ticks
// after boot (/proc/PID/stat field 22) on the boot-time base taken once per run, so the
// same process always gives the same value. Nothing when the process does not exist.
std::optional<qint64> processStartMs(qint32 processID);

// The kernel's short name of a process (/proc/PID/comm), "" when unknown.
QString processName(qint32 processID);

// The start field of a /proc/PID/stat line in clock ticks; nothing when malformed.
std::optional<quint64> startTicksFromStat(const QByteArray& statLine);

}  // namespace zix
