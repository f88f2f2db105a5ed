#pragma once

#include <QRect>
#include <QString>

#include <vector>

namespace zix {

// One word as the engine read it; `box` in pixels of the recognised image, top-left origin.
struct RecognizedWord {
    QString text;
    float confidence = 0;  // 0 to 1
    QRect box;
};

// Cuts one recognised line, words in reading order, wherever the gap between two words is
// wider than 1.5 line heights: a title and the counters far to its right on the same row
// are separate lines of a deck. A counter ("0:03.53") is also cut off a neighbouring word
// when the gap exceeds 0.6 of the counter's height: skins draw counters next to the title,
// the key or the bpm closer than that, and the whole row would otherwise be neither a title
// nor counters.
std::vector<std::vector<RecognizedWord>> splitAtWideGaps(const std::vector<RecognizedWord>& words,
                                                         int lineHeight);

}  // namespace zix
