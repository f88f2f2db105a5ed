#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <array>

namespace zix {

inline constexpr int deckImageWidth = 1000;
inline constexpr int deckImageHeight = 280;
inline constexpr int fourDeckCanvasWidth = 2000;
inline constexpr int fourDeckCanvasHeight = 560;

// What one drawn deck shows.
struct DeckDrawing {
    QString title;
    QString artist;
    bool combinedMetadata = false;  // one line: the artist, " - " and the title
    QString counter;                // e.g. "00:30.125 / -04:15.875"
    bool master = false;            // the amber MASTER indicator
};

// Nimbus Sans, which stands for Helvetica, at a size in pixels (1 pt = 1 px).
QFont helveticaFont(int pixelSize);

// A 1000 x 280 dark deck image with white text. Fonts need a QGuiApplication.
QImage drawDeckImage(const DeckDrawing& deck);

// A 2000 x 560 canvas holding four deck images: deck 1 top left, deck 2 top right,
// deck 3 bottom left, deck 4 bottom right.
QImage drawFourDeckCanvas(const std::array<DeckDrawing, 4>& decks);

}  // namespace zix
