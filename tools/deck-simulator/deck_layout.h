#pragma once

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace zix::simulator {

// How a deck panel arranges its texts.
enum class DeckLayout {
    stacked,  // title, artist, then the counters on their own row
    inline_,  // title and counters on the same row, artist below
};

std::optional<DeckLayout> deckLayoutFromName(const QString& name);
QString deckLayoutNames();  // for the help text

// The deck panels of a window, deck 1 first: side by side, a second row for decks 3 and 4,
// in the upper band of the window where DJ applications show their decks.
std::vector<QRect> deckPanels(const QSize& window, int deckCount);

// The strip below the panels where the waveforms run, one per deck row.
QRect waveformArea(const QSize& window, int deckCount);

}  // namespace zix::simulator
