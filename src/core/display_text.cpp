#include "core/display_text.h"

namespace zix {

namespace {

bool isBidiControl(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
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

QString hostForDisplay(const QUrl& address) {
    const QString ascii = address.host(QUrl::FullyEncoded);
    const QString unicode = QUrl::fromAce(ascii.toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (unicode.isEmpty() || unicode == ascii || !plainLatin(unicode)) {
        return ascii;
    }
    return ascii + QStringLiteral(" (") + unicode + QLatin1Char(')');
}

QString counted(qint64 count, const QString& singular, const QString& plural) {
    return QString::number(count) + QLatin1Char(' ') +
           (count >= -1 && count <= 1 ? singular : plural);
}

}  // namespace zix
