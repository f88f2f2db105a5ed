#include "core/music_text.h"

#include "core/full_case_folding.h"

#include <QList>

#include <algorithm>

namespace zix {
namespace {

// Appends one scalar of the folded text, or a single separating space for anything that is
// not a letter, mark or number. Spaces are collapsed as they are written.
void appendScalar(char32_t scalar, QString& out) {
    const int mask = (1 << QChar::Mark_NonSpacing) | (1 << QChar::Mark_SpacingCombining) |
                     (1 << QChar::Mark_Enclosing) | (1 << QChar::Number_DecimalDigit) |
                     (1 << QChar::Number_Letter) | (1 << QChar::Number_Other) |
                     (1 << QChar::Letter_Uppercase) | (1 << QChar::Letter_Lowercase) |
                     (1 << QChar::Letter_Titlecase) | (1 << QChar::Letter_Modifier) |
                     (1 << QChar::Letter_Other);
    if ((1 << QChar::category(scalar)) & mask) {
        out.append(QChar::fromUcs4(scalar));
    } else if (!out.isEmpty() && !out.endsWith(QLatin1Char(' '))) {
        out.append(QLatin1Char(' '));
    }
}

// The accents that diacritic folding removes: the nonspacing marks of the combining
// diacritical blocks, which is what canonical decomposition splits off Latin, Greek and
// Cyrillic letters. Marks that carry meaning in other scripts (kana voicing, Indic vowel
// signs) stay.
bool isDiacritic(char32_t scalar) {
    const bool inBlock =
            (scalar >= 0x0300 && scalar <= 0x036F) || (scalar >= 0x1AB0 && scalar <= 0x1AFF) ||
            (scalar >= 0x1DC0 && scalar <= 0x1DFF) || (scalar >= 0x20D0 && scalar <= 0x20FF) ||
            (scalar >= 0xFE20 && scalar <= 0xFE2F);
    return inBlock && QChar::category(scalar) == QChar::Mark_NonSpacing;
}

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// Most catalog entries are plain ASCII; folding them needs no Unicode tables.
QString asciiMusicText(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    char16_t* write = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = write;
    bool spaceDue = false;
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') {
            u = static_cast<char16_t>(u + ('a' - 'A'));
        }
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            if (spaceDue) {
                *write++ = u' ';
                spaceDue = false;
            }
            *write++ = u;
        } else {
            spaceDue = write != begin;
        }
    }
    out.truncate(write - begin);
    return out;
}

QString caseFolded(const QString& text) {
    QString expanded;
    expanded.reserve(text.size());
    for (const uint scalar : QStringView(text).toUcs4()) {
        if (!appendFullCaseFolding(scalar, expanded)) {
            expanded.append(QChar::fromUcs4(scalar));
        }
    }
    return expanded.toCaseFolded();
}

// The typewriter, typographic and modifier-letter apostrophes, the opening quote that stands
// for one, and the accents that recognition gives for them.
bool isApostrophe(QChar c) {
    switch (c.unicode()) {
        case u'\'':
        case u'\u2019':
        case u'\u2018':
        case u'\u02BC':
        case u'`':
        case u'\u00B4':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool holdsApostrophe(const QString& text) {
    return std::any_of(text.begin(), text.end(), isApostrophe);
}

namespace {

// The folded text, and without its apostrophes when asked and it holds one (else the same).
MusicTextForms folded(const QString& text, bool withElided) {
    const bool elides = withElided && holdsApostrophe(text);
    if (isAscii(text)) {
        QString plain = asciiMusicText(text);
        if (!elides) {
            return {plain, plain};
        }
        QString kept = text;
        kept.removeIf(isApostrophe);
        return {std::move(plain), asciiMusicText(kept)};
    }
    // toUcs4 turns an unpaired surrogate into U+FFFD, a symbol, so it becomes a space.
    const QString decomposed = caseFolded(text).normalized(QString::NormalizationForm_D);
    QString plain;
    QString elided;
    plain.reserve(decomposed.size());
    if (elides) {
        elided.reserve(decomposed.size());
    }
    for (const uint scalar : QStringView(decomposed).toUcs4()) {
        if (isDiacritic(scalar)) {
            continue;
        }
        appendScalar(scalar, plain);
        if (elides && !(scalar < 0x10000 && isApostrophe(QChar(static_cast<char16_t>(scalar))))) {
            appendScalar(scalar, elided);
        }
    }
    const auto finished = [](QString& out) {
        if (out.endsWith(QLatin1Char(' '))) {
            out.chop(1);
        }
        return out.normalized(QString::NormalizationForm_C);
    };
    plain = finished(plain);
    return {plain, elides ? finished(elided) : plain};
}

}  // namespace

MusicTextForms musicTextForms(const QString& text) {
    return folded(text, true);
}

QString elidedMusicText(const QString& text) {
    return folded(text, true).elided;
}

QString musicText(const QString& text) {
    return folded(text, false).plain;
}

}  // namespace zix
