#include "core/deck_numbers.h"

#include <QRegularExpression>

namespace zix {

namespace {

// Compiled once per thread: recognition threads share nothing.
const QRegularExpression& plainNumberPattern() {
    // "5:15", "24:00", "1:02:03", "1999".
    thread_local const QRegularExpression pattern(
            QStringLiteral(u"^(?:[0-9]{1,3}(?::[0-5][0-9]){1,2}|[0-9]+)$"));
    return pattern;
}

const QRegularExpression& deckOnlyPattern() {
    thread_local const QRegularExpression pattern(
            QStringLiteral(
                    // counters with a sign or a fraction, one or several: "-3:21.4 1:12.0"
                    u"^(?:[-\u2212+]?[0-9]{1,3}:[0-5][0-9](?:[.,:][0-9]{1,3})?[\\s/|]*)+$"
                    // a rate, a pitch or a tempo: "0.00", "+1.50 %", "-3.2", "143.22 BPM"
                    u"|^[-\u2212+\u00b1]?[0-9]{1,3}(?:[.,][0-9]{1,3})?\\s*(?:%|bpm)?$"
                    // a key: Camelot "11B", open key "6m", or a note "Am", "C#m", "Bbmaj"
                    u"|^(?:0?[1-9]|1[0-2])[abdm]$"
                    u"|^[a-g][#b\u266f\u266d]?(?:m|min|maj)?$"),
            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

}  // namespace

DeckNumber deckNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return DeckNumber::none;
    }
    // A plain clock or whole number also fits the deck-only forms; it is told apart first.
    if (plainNumberPattern().match(trimmed).hasMatch()) {
        return DeckNumber::titleLike;
    }
    if (deckOnlyPattern().match(trimmed).hasMatch()) {
        return DeckNumber::deckOnly;
    }
    return DeckNumber::none;
}

}  // namespace zix
