/*
 * Draws synthetic DJ screens for the recognition tests. The single-deck panel's layout is scaled
 * from one text height, and drawFourDeckWindow places four such panels on a fixed 2400 x 1350
 * window. It adds waveform bands and a track list as clutter and records each panel's normalised
 * region with a lower-left origin. All text goes through one helper using helveticaFont, so the
 * tests can measure the expected box widths with the same font.
 */
#include "dj_layout.h"

#include "selfcheck/deck_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zix::testing_fixtures {

namespace {

const QColor kWindow(0x0e, 0x0e, 0x11);
const QColor kPanel(0x1c, 0x1d, 0x22);
const QColor kTitle(0xf2, 0xf2, 0xf2);
const QColor kArtist(0xa8, 0xa8, 0xb0);
const QColor kElapsed(0xff, 0x9f, 0x1c);
const QColor kRemaining(0x6e, 0xc6, 0xff);
const QColor kBadge(0x2e, 0xc4, 0xb6);
const QColor kBadgeText(0x10, 0x10, 0x14);

// `baseline` is the y of the text's baseline, not its top. The font size is in the image's pixels.
void text(QPainter& painter, const QString& value, double x, double baseline, int size,
          const QColor& colour) {
    painter.setFont(helveticaFont(size));
    painter.setPen(colour);
    painter.drawText(QPointF(x, baseline), value);
}

// Bars are 2 px wide, one every 2 px, centred on the band's middle. Because |sin · cos| ≤ 1, a
// bar's height is at most 0.9 of the band, so it stays inside the band.
void waveform(QPainter& painter, const QRect& band, double phase) {
    painter.fillRect(band, QColor(0x08, 0x08, 0x0b));
    const double middle = band.center().y();
    for (int x = band.left(); x <= band.right(); x += 2) {
        const double amplitude =
                band.height() * 0.45 * std::abs(std::sin(x * 0.013 + phase) * std::cos(x * 0.051));
        painter.fillRect(QRectF(x, middle - amplitude, 2, 2 * amplitude),
                         x % 6 == 0 ? QColor(0x3a, 0x7b, 0xd5) : QColor(0xe0, 0x7a, 0x2a));
    }
}

}  // namespace

QImage drawDjDeck(const DjDeck& deck, int textHeight, int width) {
    const int h = textHeight;
    // Example: with h = 12 the default width is 504, the elapsed counter starts at 504 − 150 = 354
    // and the remaining one at 504 − 78 = 426.
    const int deckWidth = width > 0 ? width : 42 * h;
    // The panel is 3.6 text heights tall, rounded: h = 12 gives 43.2, which becomes 43 px.
    const int deckHeight = static_cast<int>(std::lround(3.6 * h));
    QImage image(deckWidth, deckHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWindow);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0.2 * h, 0.2 * h, deckWidth - 0.4 * h, deckHeight - 0.4 * h), kPanel);

    // The title and both counters share the first baseline at 1.45 h. This is the row
    // expectBoxesFitTheDrawing checks.
    text(painter, deck.title, h, 1.45 * h, h, kTitle);
    text(painter, deck.elapsed, deckWidth - 12.5 * h, 1.45 * h, h, kElapsed);
    text(painter, deck.remaining, deckWidth - 6.5 * h, 1.45 * h, h, kRemaining);

    text(painter, deck.artist, h, 2.95 * h, h, kArtist);
    text(painter, QStringLiteral("124.00"), deckWidth - 12.5 * h, 2.95 * h, h, kArtist);
    // The badge spans 1.85 h to 3.25 h vertically, so the SYNC text on the 2.95 h baseline sits
    // inside it, dark on the coloured fill.
    const QRectF badge(deckWidth - 6.6 * h, 1.85 * h, 3.6 * h, 1.4 * h);
    QPainterPath rounded;
    rounded.addRoundedRect(badge, 0.25 * h, 0.25 * h);
    painter.fillPath(rounded, kBadge);
    text(painter, QStringLiteral("SYNC"), badge.left() + 0.45 * h, 2.95 * h, h, kBadgeText);
    return image;
}

FourDeckWindow drawFourDeckWindow(const std::array<DjDeck, 4>& decks, int textHeight) {
    const int width = 2400;
    const int height = 1350;
    FourDeckWindow window;
    window.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    window.image.fill(kWindow);
    QPainter painter(&window.image);
    text(painter, QStringLiteral("Bibliothèque · 4 platines · 44,1 kHz"), 24, 34, 18, kArtist);

    // Columns 20–1179 and 1220–2379 leave a 40 px gap between the decks and a 20 px margin on each
    // side.
    const int deckWidth = 1160;
    const int deckHeight = static_cast<int>(std::lround(3.6 * textHeight));
    // Below each deck the waveform starts 20 px down and is 220 px tall, so the next row of decks
    // begins 20 px below it.
    const int tops[2] = {60, 60 + deckHeight + 260};
    for (int deck = 0; deck < 4; ++deck) {
        const int left = deck % 2 == 0 ? 20 : 1220;
        const int top = tops[deck / 2];
        painter.drawImage(left, top, drawDjDeck(decks[deck], textHeight, deckWidth));
        waveform(painter, QRect(left, top + deckHeight + 20, deckWidth, 220), deck * 0.7);
        // Converts the top-left pixel position to a normalised, lower-left origin box. With text
        // height 20 the deck is 72 px tall, and deck 0 gets y = 1 − 132 / 1350.
        window.regions[deck] = Rect{static_cast<double>(left) / width,
                                    1.0 - static_cast<double>(top + deckHeight) / height,
                                    static_cast<double>(deckWidth) / width,
                                    static_cast<double>(deckHeight) / height};
    }
    const int listTop = tops[1] + deckHeight + 260;
    // Rows are added every 40 px for as long as a row's bottom stays above the window's bottom
    // edge.
    for (int row = 0; listTop + 40 * (row + 1) < height; ++row) {
        const double baseline = listTop + 40 * row + 28;
        text(painter, QStringLiteral("%1  Morceau de la liste %2").arg(row + 1).arg(row * 7 % 13),
             40, baseline, 16, kArtist);
        // Minutes run from 3 to 6 and seconds from 10 to 59, so every duration has two-digit
        // seconds.
        text(painter, QStringLiteral("%1:%2").arg(3 + row % 4).arg(10 + row * 3 % 50), 1200,
             baseline, 16, kArtist);
    }
    return window;
}

}  // namespace zix::testing_fixtures
