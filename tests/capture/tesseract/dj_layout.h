#pragma once

#include "core/rect.h"

#include <QImage>
#include <QString>

#include <array>

namespace zix::testing_fixtures {

// One deck of a dark DJ application.
struct DjDeck {
    QString title;
    QString artist;
    QString elapsed;
    QString remaining;
};

// The deck panel with every text this many pixels high (1 pt = 1 px): the title with the
// elapsed and remaining counters far to its right on the same row, the artist below with
// the tempo and a SYNC badge (dark text on a coloured box). Width 0 means 42 text heights.
QImage drawDjDeck(const DjDeck& deck, int textHeight, int width = 0);

// A 2400 x 1350 window of a four-deck application: decks 1 and 2 side by side at the top,
// 3 and 4 below, waveform bands between them and a track list at the bottom.
struct FourDeckWindow {
    QImage image;
    std::array<Rect, 4> regions;  // each deck panel, normalised, lower-left origin
};
FourDeckWindow drawFourDeckWindow(const std::array<DjDeck, 4>& decks, int textHeight);

}  // namespace zix::testing_fixtures
