#include "capture/tesseract/line_splitting.h"

namespace zix {

namespace {
constexpr double kWideGapInLineHeights = 1.5;
}

std::vector<std::vector<RecognizedWord>> splitAtWideGaps(const std::vector<RecognizedWord>& words,
                                                         int lineHeight) {
    std::vector<std::vector<RecognizedWord>> pieces;
    const RecognizedWord* previous = nullptr;
    for (const RecognizedWord& word : words) {
        const bool wideGap = previous != nullptr && word.box.left() - (previous->box.right() + 1) >
                                                            kWideGapInLineHeights * lineHeight;
        if (pieces.empty() || wideGap) {
            pieces.emplace_back();
        }
        pieces.back().push_back(word);
        previous = &word;
    }
    return pieces;
}

}  // namespace zix
