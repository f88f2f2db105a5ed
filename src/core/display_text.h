#pragma once

#include <QString>
#include <QUrl>

namespace zix {

// Outside text (event names, guest requests, server errors, window titles, track titles,
// download names) without its bidirectional controls, which could make a name read
// backwards (a right-to-left override makes "txt.exe" read as "exe.txt").
QString withoutBidiControls(const QString& text);

// Outside text for one line of the panel (a label, a journal line, the problems line):
// without bidirectional controls, every line or paragraph break (CR, LF, U+2028, U+2029,
// NEL, vertical tab, form feed) and other control character turned into a space, and at
// most maxCharacters characters, cut with "…". Only what is kept is read, so a text of
// megabytes costs no more than a short one.
QString outsideTextOnOneLine(const QString& text, qsizetype maxCharacters);

// Outside text inside a sentence of the panel (a service's error, a guest's title) takes at
// most this many characters: a line or two of the panel.
inline constexpr qsizetype shownOutsideTextLength = 160;

// A host as the DJ may safely read it: always the ASCII form (punycode for international
// names), followed by the Unicode form in parentheses only when that one differs and is
// plain Latin, so that no look-alike script can pass for a known name.
QString hostForDisplay(const QUrl& address);

// A count and its noun as French writes them: singular for 0 and 1 ("1 soutien",
// "0 soutien"), plural from 2 on ("3 soutiens").
QString counted(qint64 count, const QString& singular, const QString& plural);

}  // namespace zix
