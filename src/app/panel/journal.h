#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

namespace zix {

inline constexpr int journalCapacity = 150;
inline constexpr int journalDialogLines = 35;
// A journal message is cut to this many characters.
inline constexpr qsizetype journalMessageLength = 600;

// The locale's standard time style with seconds and without time zone ("21:07:45" in
// French, "9:07:45 PM" in American English).
QString journalTimeFormat(const QLocale& locale);
QString journalTime(const QDateTime& local, const QLocale& locale);

// Appends "time · message" unless the message repeats the last one, keeping the newest
// lines only. Returns whether a line was written.
bool appendJournalLine(std::vector<QString>& lines, QString& lastMessage, const QString& message,
                       const QString& time);

// The journal dialog's informative text: the newest lines, oldest first, then the closing
// sentence.
QString journalDialogText(const std::vector<QString>& lines);

// A published status with its French label first: "En lecture (playing)"; any other word as
// it is.
QString statusLabel(const QString& status);

}  // namespace zix
