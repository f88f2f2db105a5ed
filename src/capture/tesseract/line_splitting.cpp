#include "capture/tesseract/line_splitting.h"

#include "core/clock_reading.h"

#include <algorithm>

namespace zix {

namespace {

constexpr double kWideGapInLineHeights = 1.5;
// A word space is about 0.3-0.45 of a digit's height; gaps between widgets are wider.
constexpr double kCounterGapInCounterHeights = 0.6;

// The height that measures a gap next to a counter: the taller counter of the two words,
// or none when neither is a counter.
int counterHeight(const RecognizedWord& left, const RecognizedWord& right) {
    int height = 0;
    for (const RecognizedWord* word : {&left, &right}) {
        if (isCounterWord(word->text)) {
            height = std::max(height, word->box.height());
        }
    }
    return height;
}

bool cutsBetween(const RecognizedWord& left, const RecognizedWord& right, int lineHeight) {
    const int gap = right.box.left() - (left.box.right() + 1);
    if (gap > kWideGapInLineHeights * lineHeight) {
        return true;
    }
    const int height = counterHeight(left, right);
    return height > 0 && gap > kCounterGapInCounterHeights * height;
}

}  // namespace

std::vector<std::vector<RecognizedWord>> splitAtWideGaps(const std::vector<RecognizedWord>& words,
                                                         int lineHeight) {
    std::vector<std::vector<RecognizedWord>> pieces;
    const RecognizedWord* previous = nullptr;
    for (const RecognizedWord& word : words) {
        if (pieces.empty() || cutsBetween(*previous, word, lineHeight)) {
            pieces.emplace_back();
        }
        pieces.back().push_back(word);
        previous = &word;
    }
    return pieces;
}

}  // namespace zix
