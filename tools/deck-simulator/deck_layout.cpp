/*
 * Turns a layout name into a DeckLayout and computes where deck panels and the waveform strip sit.
 * Every coordinate is a fraction of the window size, rounded to whole pixels. Panels fill one or
 * two columns, row by row, and rowTops places each row.
 */
#include "deck_layout.h"

#include <cmath>

namespace zix::simulator {

namespace {

// Fractions of the window height. The rows sit where the usual deck regions look: one
// row inside the shallow top band, a second row in the deeper bands.
constexpr double rowTops[] = {0.062, 0.42};
// sideMargin and columnGap are fractions of the window width; rowHeight is a fraction of the
// height.
constexpr double rowHeight = 0.176;
constexpr double sideMargin = 0.012;
constexpr double columnGap = 0.024;

}  // namespace

// Matching is exact and case-sensitive. Any other name gives nullopt, which main reports before
// exiting.
std::optional<DeckLayout> deckLayoutFromName(const QString& name) {
    if (name == QStringLiteral("stacked")) {
        return DeckLayout::stacked;
    }
    if (name == QStringLiteral("inline")) {
        return DeckLayout::inline_;
    }
    return std::nullopt;
}

QString deckLayoutNames() {
    return QStringLiteral(
            "stacked (counters on their own row), inline (title and counters on "
            "one row)");
}

// Only two rowTops exist, so deckCount must be 1 to 4, which main enforces. Example at 1600x900
// with 2 decks: columnWidth = (1561.6 - 38.4) / 2 = 761.6, so it rounds to 762. Deck 1 starts at x
// 19 and deck 2 at x 819. Both sit at y 56 (900 * 0.062 = 55.8) with height 158 (900 * 0.176 =
// 158.4). Decks 3 and 4 use row 1, at y 378.
std::vector<QRect> deckPanels(const QSize& window, int deckCount) {
    const int columns = deckCount <= 1 ? 1 : 2;
    const double w = window.width();
    const double h = window.height();
    const double columnWidth = (w * (1 - 2 * sideMargin) - (columns - 1) * w * columnGap) / columns;
    std::vector<QRect> panels;
    for (int k = 0; k < deckCount; ++k) {
        const int row = k / columns;
        const int column = k % columns;
        const double x = w * sideMargin + column * (columnWidth + w * columnGap);
        const double y = h * rowTops[row];
        panels.emplace_back(int(std::lround(x)), int(std::lround(y)), int(std::lround(columnWidth)),
                            int(std::lround(h * rowHeight)));
    }
    return panels;
}

// With 1 or 2 decks the strip spans 0.3 to 0.62 of the height; at 900 pixels that is y 270, height
// 288. With 3 or 4 decks it moves to 0.64 to 0.8, below the second row. std::max keeps the height
// from going negative.
QRect waveformArea(const QSize& window, int deckCount) {
    const double h = window.height();
    const int top = int(std::lround(h * (deckCount <= 2 ? 0.3 : 0.64)));
    const int bottom = int(std::lround(h * (deckCount <= 2 ? 0.62 : 0.8)));
    const int margin = int(std::lround(window.width() * sideMargin));
    return QRect(margin, top, window.width() - 2 * margin, std::max(0, bottom - top));
}

}  // namespace zix::simulator
