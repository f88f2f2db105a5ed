#pragma once

#include <QString>

namespace zix {

// The one normalised form of visible text: case and diacritics folded, every scalar
// outside the letter, mark and number categories turned into a space, words joined by
// single spaces.
QString musicText(const QString& text);

// musicText with apostrophes dropped instead of turned into spaces, so that an elision reads
// alike with or without its apostrophe: "L’été", "L'été" and "Lété" all give "lete".
QString elidedMusicText(const QString& text);

// Both forms of one text, folded once.
struct MusicTextForms {
    QString plain;   // musicText
    QString elided;  // elidedMusicText
};
MusicTextForms musicTextForms(const QString& text);

// Whether the text holds a scalar that elidedMusicText drops.
bool holdsApostrophe(const QString& text);

}  // namespace zix
