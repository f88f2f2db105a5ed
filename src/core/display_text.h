#pragma once

#include <QString>
#include <QUrl>

namespace zix {

// Outside text (event names, guest requests, server errors, window titles, track titles,
// download names) without its bidirectional controls, which could make a name read
// backwards (a right-to-left override makes "txt.exe" read as "exe.txt").
QString withoutBidiControls(const QString& text);

// A host as the DJ may safely read it: always the ASCII form (punycode for international
// names), followed by the Unicode form in parentheses only when that one differs and is
// plain Latin, so that no look-alike script can pass for a known name.
QString hostForDisplay(const QUrl& address);

// A count and its noun as French writes them: singular for 0 and 1 ("1 soutien",
// "0 soutien"), plural from 2 on ("3 soutiens").
QString counted(qint64 count, const QString& singular, const QString& plural);

}  // namespace zix
