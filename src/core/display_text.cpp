/*
 * Prepares outside text for the panel. It strips bidirectional controls, turns line breaks and
 * other control characters into spaces, and cuts long text with an ellipsis. It also shows a host
 * in ASCII, with a plain-Latin Unicode form beside it, and chooses the French singular or plural
 * for a count.
 */
#include "core/display_text.h"

#include <algorithm>

namespace zix {

namespace {

bool isBidiControl(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

bool breaksTheLine(char32_t code) {
    // Covers the C0 and C1 controls, which include NEL at U+0085, and the Unicode line and
    // paragraph separators.
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// ASCII and the accented letters of Latin-1 and Latin Extended-A (French, German, Polish,
// Czech, Turkish…); the IPA and other extensions hold look-alikes such as "ɑ".
bool plainLatin(const QString& host) {
    for (const QChar unit : host) {
        const char16_t code = unit.unicode();
        if (code >= 0x80 && !(code >= 0xC0 && code <= 0x17F && unit.isLetter())) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString withoutBidiControls(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar unit : text) {
        if (!isBidiControl(unit.unicode())) {
            kept.append(unit);
        }
    }
    return kept;
}

QString outsideTextOnOneLine(const QString& text, qsizetype maxCharacters) {
    const QChar ellipsis(0x2026);
    QString kept;
    kept.reserve(std::min(text.size(), maxCharacters));
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (isBidiControl(unit.unicode())) {
            continue;
        }
        // The check comes before anything is appended, so a text of exactly maxCharacters
        // characters stays whole. With a limit of 3, "abc" is kept as it is and "abcd" gives
        // "ab…". Trailing bidi controls never bring on the ellipsis.
        if (characters == maxCharacters) {
            // Something is left to show: the last character gives way to the ellipsis.
            if (kept.size() >= 2 && kept.back().isLowSurrogate()) {
                kept.chop(2);
            } else if (!kept.isEmpty()) {
                kept.chop(1);
            }
            kept.append(ellipsis);
            return kept;
        }
        kept.append(breaksTheLine(unit.unicode()) ? QChar(u' ') : unit);
        // A surrogate pair counts as one character and is copied whole, which is why the cut above
        // drops two units when the last one kept is a low surrogate.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept.append(text.at(++i));
        }
        ++characters;
    }
    return kept;
}

QString hostForDisplay(const QUrl& address) {
    const QString ascii = address.host(QUrl::FullyEncoded);
    const QString unicode = QUrl::fromAce(ascii.toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (unicode.isEmpty() || unicode == ascii || !plainLatin(unicode)) {
        return ascii;
    }
    return ascii + QStringLiteral(" (") + unicode + QLatin1Char(')');
}

QString counted(qint64 count, const QString& singular, const QString& plural) {
    // The range test gives -1 the singular as well.
    return QString::number(count) + QLatin1Char(' ') +
           (count >= -1 && count <= 1 ? singular : plural);
}

}  // namespace zix
