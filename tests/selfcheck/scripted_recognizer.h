#pragma once

#include "capture/reading/text_recognizer.h"
#include "selfcheck/deck_drawing.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zix::testing {

// Stands in for drawing and recognition in the text-recognition group: the "drawn" images
// are solid colours that carry what they show in their text keys, and the recogniser reads
// those keys back as lines, so the group's own logic runs without fonts or Tesseract.
// A single deck is keyed "deck0"; the decks of a four-deck canvas are "deck1" to "deck4",
// their quadrant filled with a colour whose red channel is the deck number.

inline void describeDeck(QImage& image, int deck, const DeckDrawing& drawing) {
    const QString prefix = QStringLiteral("deck%1.").arg(deck);
    image.setText(prefix + QStringLiteral("title"), drawing.title);
    image.setText(prefix + QStringLiteral("artist"), drawing.artist);
    image.setText(prefix + QStringLiteral("counter"), drawing.counter);
    image.setText(prefix + QStringLiteral("combined"),
                  drawing.combinedMetadata ? QStringLiteral("1") : QString());
    image.setText(prefix + QStringLiteral("master"),
                  drawing.master ? QStringLiteral("1") : QString());
}

inline QImage scriptedDeck(const DeckDrawing& drawing) {
    QImage image(100, 28, QImage::Format_ARGB32);
    // The amber of an active MASTER indicator all over, so that its colour test passes.
    image.fill(drawing.master ? QColor::fromRgbF(1.0f, 0.75f, 0.05f) : QColor(0, 25, 38));
    describeDeck(image, 0, drawing);
    return image;
}

inline QImage scriptedCanvas(const std::array<DeckDrawing, 4>& decks) {
    QImage canvas(200, 56, QImage::Format_ARGB32);
    // Deck 1 top left, deck 2 top right, deck 3 bottom left, deck 4 bottom right.
    const std::array<QRect, 4> quadrants = {QRect(0, 0, 100, 28), QRect(100, 0, 100, 28),
                                            QRect(0, 28, 100, 28), QRect(100, 28, 100, 28)};
    QPainter painter(&canvas);
    for (int deck = 1; deck <= 4; ++deck) {
        painter.fillRect(quadrants[deck - 1], QColor(deck, 0, 0));
        describeDeck(canvas, deck, decks[deck - 1]);
    }
    return canvas;
}

class ScriptedRecognizer final : public TextRecognizer {
public:
    // Edits what deck `deck` (0 for a single deck image) is read as.
    using Misreading = std::function<void(int deck, std::vector<TextObservation>&)>;

    Misreading misread;
    std::function<bool(int deck)> fails;  // recognition fails on this deck

    Result<std::vector<TextObservation>> recognize(const QImage& image) override {
        const int red = qRed(image.pixel(0, 0));
        const int deck = red >= 1 && red <= 4 ? red : 0;
        if (fails && fails(deck)) {
            return ErrorValue{QStringLiteral("TextRecognition"), 2, QStringLiteral("scripted")};
        }
        const QString prefix = QStringLiteral("deck%1.").arg(deck);
        auto key = [&](const char* name) { return image.text(prefix + QLatin1String(name)); };

        std::vector<TextObservation> lines;
        auto add = [&](const QString& text, Rect box, float confidence = 0.95f) {
            lines.push_back(TextObservation{{TextCandidate{text, confidence}}, box});
        };
        if (!key("combined").isEmpty()) {
            add(key("artist") + QStringLiteral(" - ") + key("title"), {0.03, 0.7, 0.9, 0.15});
        } else {
            add(key("title"), {0.03, 0.7, 0.6, 0.15});
            add(key("artist"), {0.03, 0.45, 0.4, 0.15});
        }
        if (!key("master").isEmpty()) {
            add(QStringLiteral("MASTER"), {0.68, 0.7, 0.22, 0.2});
        }
        add(key("counter"), {0.03, 0.1, 0.5, 0.15});
        if (misread) {
            misread(deck, lines);
        }
        return lines;
    }
};

}  // namespace zix::testing
