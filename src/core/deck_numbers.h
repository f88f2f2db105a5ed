#pragma once

#include <QString>

namespace zix {

// What a line of digits on a deck may be. Decks draw their own numbers (counters, rate,
// pitch, tempo, key) beside the track, and some catalog titles are numbers too ("5:15",
// "1999").
enum class DeckNumber {
    none,       // not a number: ordinary text
    titleLike,  // a plain clock or a whole number: a title only where a title stands
    deckOnly,   // a running counter, a rate or pitch, a tempo or a key: never a title
};

DeckNumber deckNumber(const QString& text);

}  // namespace zix
