#pragma once

#include "core/rect.h"
#include "service/error_value.h"

#include <QImage>
#include <QString>

#include <vector>

namespace zix {

// One reading of a recognised line, with the recogniser's confidence from 0 to 1.
struct TextCandidate {
    QString text;
    float confidence = 0;

    friend bool operator==(const TextCandidate&, const TextCandidate&) = default;
};

// One recognised line: its candidates, best first, and its box normalised to the image
// that was recognised (origin at the lower-left corner, y growing upwards).
struct TextObservation {
    std::vector<TextCandidate> candidates;
    Rect box;

    friend bool operator==(const TextObservation&, const TextObservation&) = default;
};

// Local text recognition: French first, then English, no language correction.
// Implementations may be called from several threads at once.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // The observations in the recogniser's own order, or why recognition failed.
    virtual Result<std::vector<TextObservation>> recognize(const QImage& image) = 0;

    // The same for an image that holds one line of text, such as one counter: a recogniser
    // may then skip the page layout. By default, recognize().
    virtual Result<std::vector<TextObservation>> recognizeLine(const QImage& image) {
        return recognize(image);
    }
};

}  // namespace zix
