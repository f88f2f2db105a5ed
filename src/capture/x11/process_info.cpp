#include "capture/x11/process_info.h"

#include <QFile>

#include <unistd.h>
#include <ctime>

namespace zix {

namespace {

QByteArray readProcFile(qint32 processID, const char* name) {
    if (processID <= 0) {
        return {};
    }
    QFile file(QStringLiteral("/proc/%1/%2").arg(processID).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(4096);
}

qint64 nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Wall-clock time of the boot, in nanoseconds since 1970. Taken once: the difference
// between the two clocks moves by microseconds from call to call, which would make the
// truncated milliseconds of one process flicker.
qint64 bootTimeNs() {
    static const qint64 base = nanoseconds(CLOCK_REALTIME) - nanoseconds(CLOCK_BOOTTIME);
    return base;
}

}  // namespace

std::optional<quint64> startTicksFromStat(const QByteArray& statLine) {
    // The name in parentheses may hold spaces and parentheses: fields restart after the
    // last ')'. Field 3 (state) comes first there, so field 22 is the 20th.
    const qsizetype close = statLine.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = statLine.mid(close + 1).simplified().split(' ');
    constexpr int startIndex = 22 - 3;
    if (fields.size() <= startIndex) {
        return std::nullopt;
    }
    bool ok = false;
    const quint64 ticks = fields.at(startIndex).toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return ticks;
}

std::optional<qint64> processStartMs(qint32 processID) {
    const std::optional<quint64> ticks = startTicksFromStat(readProcFile(processID, "stat"));
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ticks || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    const qint64 sinceBootNs = qint64(*ticks / ticksPerSecond) * 1'000'000'000 +
                               qint64(*ticks % ticksPerSecond) * 1'000'000'000 / ticksPerSecond;
    const qint64 startNs = bootTimeNs() + sinceBootNs;
    // Whole milliseconds, truncated towards the past.
    return startNs >= 0 ? startNs / 1'000'000 : (startNs - 999'999) / 1'000'000;
}

QString processName(qint32 processID) {
    return QString::fromUtf8(readProcFile(processID, "comm")).trimmed();
}

}  // namespace zix
