#pragma once

#include "capture/reading/text_recognizer.h"
#include "core/catalog_track.h"
#include "selfcheck/deck_drawing.h"
#include "selfcheck/groups/check_runner.h"

#include <QImage>

#include <array>
#include <functional>
#include <vector>

namespace zix {

// How the group draws its images; the drawn deck recipe unless a test replaces it.
struct DeckPainter {
    std::function<QImage(const DeckDrawing&)> deck = drawDeckImage;
    std::function<QImage(const std::array<DeckDrawing, 4>&)> fourDecks = drawFourDeckCanvas;
};

// Four well-known tracks; the first is the single-deck track, the second the one shown with
// a presentation suffix.
const std::vector<CatalogTrack>& visionCatalog();

// Reported on standard error when an image cannot be drawn: a fault of the machine, not of
// a check.
inline const QString drawingSurfaceFault =
        QStringLiteral("FAIL: environment: cannot create a drawing surface");

// The text-recognition group: a drawn single deck read, matched and confirmed as playing;
// a decorated title matched to its artist's track; four drawn decks read and followed under
// every software profile. Three PASS lines; the first failure writes its FAIL line and ends
// the group. True when everything held. Drawing needs a QGuiApplication.
[[nodiscard]] bool runVisionTests(const CheckReporter& reporter, TextRecognizer& recognizer,
                                  const DeckPainter& painter = {});

}  // namespace zix
