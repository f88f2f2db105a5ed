#pragma once

#include "capture/tesseract/tesseract_recognizer.h"
#include "dj_layout.h"
#include "recognition_fixtures.h"
#include "selfcheck/deck_drawing.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace zix::testing_fixtures {

// How far, in image pixels, a recognised box may stand from the drawn line.
struct BoxTolerance {
    double left;
    double width;
    double belowBaseline;
};

// Draws the DJ deck row at a letter height, reads it, and checks that the boxes of the
// title and both counters fit the drawing: boxes must refer to the image as drawn, whatever
// scale the recogniser read it at.
inline void expectBoxesFitTheDrawing(const DjDeck& deck, int height, BoxTolerance tolerance) {
    TesseractRecognizer recognizer;
    const QImage image = drawDjDeck(deck, height);
    const auto observations = recognizer.recognize(image);
    ASSERT_TRUE(observations.ok());
    const QFontMetricsF metrics(helveticaFont(height));
    const double baseline = image.height() - 1.45 * height;  // from the bottom
    const struct {
        QString text;
        double left;
    } expected[] = {{deck.title, 1.0 * height},
                    {deck.elapsed, image.width() - 12.5 * height},
                    {deck.remaining, image.width() - 6.5 * height}};
    for (const auto& line : expected) {
        SCOPED_TRACE(line.text.toStdString());
        const TextObservation* found = nullptr;
        for (const TextObservation& observation : observations.value()) {
            if (oneApostrophe(observation.candidates[0].text) == oneApostrophe(line.text)) {
                found = &observation;
            }
        }
        ASSERT_NE(found, nullptr);
        const double width = image.width();
        EXPECT_NEAR(found->box.x * width, line.left, tolerance.left);
        EXPECT_NEAR(found->box.width * width, metrics.horizontalAdvance(line.text),
                    tolerance.width);
        // The box holds the letters standing on the baseline.
        EXPECT_LT(found->box.y * image.height(), baseline + tolerance.belowBaseline);
        EXPECT_GT((found->box.y + found->box.height) * image.height(), baseline + 0.6 * height);
        EXPECT_LT((found->box.y + found->box.height) * image.height(), baseline + 1.2 * height);
    }
}

}  // namespace zix::testing_fixtures
