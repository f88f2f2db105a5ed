#include "selfcheck/deck_drawing.h"

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace zix {

namespace {

// Positions are given with the origin at the lower-left corner, as the deck recipe has them.
QPointF fromLowerLeft(double x, double y, int surfaceHeight) {
    return QPointF(x, surfaceHeight - y);
}

void drawLine(QPainter& painter, const QString& text, double x, double baselineY, int pixelSize,
              const QColor& colour) {
    painter.setFont(helveticaFont(pixelSize));
    painter.setPen(colour);
    painter.drawText(fromLowerLeft(x, baselineY, deckImageHeight), text);
}

}  // namespace

QFont helveticaFont(int pixelSize) {
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setStyleHint(QFont::Helvetica);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QImage drawDeckImage(const DeckDrawing& deck) {
    QImage image(deckImageWidth, deckImageHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return image;
    }
    image.fill(QColor::fromRgbF(0.08f, 0.10f, 0.15f));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor white = QColor::fromRgbF(1, 1, 1);

    if (deck.combinedMetadata) {
        drawLine(painter, deck.artist + QStringLiteral(" - ") + deck.title, 30, 210, 36, white);
    } else {
        drawLine(painter, deck.title, 30, 210, 36, white);
        drawLine(painter, deck.artist, 30, 140, 36, white);
    }
    drawLine(painter, deck.counter, 30, 50, 36, white);

    if (deck.master) {
        const QPointF topLeft = fromLowerLeft(680, 195 + 55, deckImageHeight);
        painter.fillRect(QRectF(topLeft, QSizeF(220, 55)), QColor::fromRgbF(1.0f, 0.75f, 0.05f));
        drawLine(painter, QStringLiteral("MASTER"), 695, 208, 34, QColor::fromRgbF(0, 0, 0));
    }
    return image;
}

QImage drawFourDeckCanvas(const std::array<DeckDrawing, 4>& decks) {
    QImage canvas(fourDeckCanvasWidth, fourDeckCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        return canvas;
    }
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Lower-left corners of the regions (0, 0.5), (0.5, 0.5), (0, 0) and (0.5, 0).
    const std::array<QPointF, 4> corners = {QPointF(0, 0.5), QPointF(0.5, 0.5), QPointF(0, 0),
                                            QPointF(0.5, 0)};
    for (size_t deck = 0; deck < decks.size(); ++deck) {
        const QImage image = drawDeckImage(decks[deck]);
        const QPointF topLeft = fromLowerLeft(
                corners[deck].x() * fourDeckCanvasWidth,
                corners[deck].y() * fourDeckCanvasHeight + deckImageHeight, fourDeckCanvasHeight);
        painter.drawImage(QRectF(topLeft, QSizeF(deckImageWidth, deckImageHeight)), image);
    }
    return canvas;
}

}  // namespace zix
