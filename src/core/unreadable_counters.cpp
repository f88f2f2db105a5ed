/*
 * Counts, per deck, the frames in a row that show a track but no readable clock. Once the count
 * reaches framesBeforeNamed, explained replaces a paused result's note for that deck. observe must
 * therefore run on each frame before explained.
 */
#include "core/unreadable_counters.h"

namespace zix {

void UnreadableCounters::observe(const std::vector<DeckObservation>& observations) {
    for (size_t i = 0; i < observations.size(); ++i) {
        const int deck = static_cast<int>(i) + 1;
        // A frame without a track, or one whose clocks are read again, ends the streak. Decks
        // beyond this frame's size keep their count.
        if (observations[i].track && observations[i].clocks.empty()) {
            ++framesInRow_[deck];
        } else {
            framesInRow_.erase(deck);
        }
    }
}

bool UnreadableCounters::unreadable(int deck) const {
    const auto found = framesInRow_.find(deck);
    // A deck that has never been counted is not unreadable.
    return found != framesInRow_.end() && found->second >= framesBeforeNamed;
}

DetectionResult UnreadableCounters::explained(DetectionResult result) const {
    if (result.status == QLatin1String("paused") && result.deck && unreadable(*result.deck)) {
        result.note = QStringLiteral("Platine ") + QString::number(*result.deck) +
                      QStringLiteral(
                              u" : compteurs illisibles \u00B7 agrandissez la fenêtre ou "
                              u"recalibrez la zone.");
    }
    return result;
}

}  // namespace zix
