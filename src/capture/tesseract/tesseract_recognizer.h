#pragma once

#include "capture/reading/text_recognizer.h"

#include <QString>

#include <optional>

namespace zix {

// Tesseract's LSTM engine on French then English models without dictionaries, reading
// sparse text, or one line. Before recognition the image's polarity is normalised and small text is
// enlarged; lines are cut at wide word gaps, and boxes refer to the image as given.
// Every thread that calls recognize() gets its own engine, made on first use and kept
// for the thread's life; several threads may recognise at once.
class TesseractRecognizer final : public TextRecognizer {
public:
    // Without a folder, the models are looked up as recognitionModelDirectory() says.
    explicit TesseractRecognizer(std::optional<QString> modelDirectory = std::nullopt);

    Result<std::vector<TextObservation>> recognize(const QImage& image) override;
    // One line: the engine reads the image as a single text line, without page layout.
    Result<std::vector<TextObservation>> recognizeLine(const QImage& image) override;

private:
    Result<std::vector<TextObservation>> recognizeAs(const QImage& image, bool oneLine);

    QString modelDirectory_;
};

}  // namespace zix
