/*
 * Keeps the diagnostics journal. Each message becomes one "time · message" line stamped in the
 * locale's time style without the zone; a message that repeats the previous one is skipped, and
 * only the newest journalCapacity lines are kept. The journal dialog shows the newest
 * journalDialogLines of them, oldest first, with known status words labelled in French. A fixed
 * closing sentence follows, and the alert has a single close button.
 */
#include "app/panel/journal.h"

#include "app/bridge_app.h"
#include "app/panel/dialogs.h"

#include "core/display_text.h"

#include <QStringList>

namespace zix {

QString journalTimeFormat(const QLocale& locale) {
    // The long style carries the seconds; drop its time zone fields and their spacing.
    const QString pattern = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Text between single quotes is literal in a Qt format, so a 't' inside quotes is kept;
        // only unquoted 't' zone fields are dropped.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            format += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            continue;
        } else {
            format += c;
        }
    }
    // For example, "HH:mm:ss t" becomes "HH:mm:ss " and simplifies to "HH:mm:ss". "HH:mm:ss (t)"
    // becomes "HH:mm:ss ()", and its empty parentheses are removed further down.
    format = format.simplified();
    // A trailing "(" or "-" that stood before a removed zone is chopped one character at a time,
    // trimming after each. When nothing is left, "HH:mm:ss" is used instead.
    while (!format.isEmpty() &&
           (format.endsWith(QLatin1Char('(')) || format.endsWith(QLatin1Char('-')))) {
        format.chop(1);
        format = format.trimmed();
    }
    format.remove(QStringLiteral("()"));
    return format.trimmed().isEmpty() ? QStringLiteral("HH:mm:ss") : format.trimmed();
}

QString journalTime(const QDateTime& local, const QLocale& locale) {
    return locale.toString(local.time(), journalTimeFormat(locale));
}

bool appendJournalLine(std::vector<QString>& lines, QString& lastMessage, const QString& message,
                       const QString& time) {
    // Only the message is compared, without the time, so the same message arriving a minute later
    // is still dropped. A, B, A writes three lines.
    if (message == lastMessage) {
        return false;
    }
    lastMessage = message;
    lines.push_back(time + QStringLiteral(" · ") + message);
    // Once the list holds 151 lines, erasing up to end minus 150 removes the oldest one.
    if (lines.size() > static_cast<size_t>(journalCapacity)) {
        lines.erase(lines.begin(), lines.end() - journalCapacity);
    }
    return true;
}

// For example, "paused" gives "En pause (paused)"; a word not in the table, such as "error", comes
// back unchanged.
QString statusLabel(const QString& status) {
    static const std::pair<const char*, const char*> labels[] = {
            {"playing", "En lecture"},
            {"paused", "En pause"},
            {"reading", "Lecture en cours"},
            {"ambiguous", "Ambigu"},
            {"unavailable", "Lecture indisponible"},
            {"idle", "En veille"},
    };
    for (const auto& [raw, label] : labels) {
        if (status == QLatin1String(raw)) {
            return QString::fromUtf8(label) + QStringLiteral(" (") + status + QLatin1Char(')');
        }
    }
    return status;
}

namespace {

// "time · status · note" shows the status's French label beside the word the page receives.
QString withStatusLabel(const QString& line) {
    const QString separator = QStringLiteral(" · ");
    const qsizetype afterTime = line.indexOf(separator);
    // A line without the separator has no status field, so it is returned as it is.
    if (afterTime < 0) {
        return line;
    }
    const qsizetype statusStart = afterTime + separator.size();
    const qsizetype afterStatus = line.indexOf(separator, statusStart);
    // Only a line with a second separator has its middle field relabelled: "21:07:45 · playing ·
    // note" becomes "21:07:45 · En lecture (playing) · note".
    if (afterStatus < 0) {
        return line;
    }
    const QString status = line.mid(statusStart, afterStatus - statusStart);
    return line.left(statusStart) + statusLabel(status) + line.mid(afterStatus);
}

}  // namespace

QString journalDialogText(const std::vector<QString>& lines) {
    // Fewer lines than journalDialogLines are all shown. An empty journal gives just the two blank
    // lines and the closing sentence.
    const size_t shown = std::min(lines.size(), static_cast<size_t>(journalDialogLines));
    QStringList newest;
    for (auto it = lines.end() - static_cast<std::ptrdiff_t>(shown); it != lines.end(); ++it) {
        newest << withStatusLabel(*it);
    }
    return newest.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nLe son n’est jamais enregistré dans ce journal.");
}

// Because the comparison runs on the cut, one-line text, two messages that differ only beyond
// journalMessageLength characters count as repeats.
void BridgeApp::recordDiagnostic(const QString& message) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(platform.now(), Qt::LocalTime);
    // One line each, whatever outside text a message carries.
    appendJournalLine(journal.diagnostics, journal.lastDiagnostic,
                      outsideTextOnOneLine(message, journalMessageLength),
                      journalTime(local, QLocale()));
}

void BridgeApp::showDiagnostics() {
    AlertRequest request;
    request.message = QStringLiteral("Journal ZIX Sidekare");
    request.informative = journalDialogText(journal.diagnostics);
    request.buttons = {QStringLiteral("Fermer")};
    // The dialog offers only a close button, so the answer is not read.
    platform.dialogs->alert(request);
}

}  // namespace zix
