#include "capture/tesseract/tesseract_recognizer.h"

#include "capture/tesseract/faint_text.h"
#include "capture/tesseract/glyph_scale.h"
#include "capture/tesseract/line_splitting.h"
#include "capture/tesseract/model_location.h"
#include "capture/tesseract/polarity_normalisation.h"
#include "core/pixel_box.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcTesseract, "zix.capture.tesseract")

namespace zix {

namespace {

const QString kDomain = QStringLiteral("TextRecognition");

ErrorValue modelsUnavailable() {
    return {kDomain, 1,
            QStringLiteral("Les modèles de reconnaissance de texte sont introuvables.")};
}

ErrorValue recognitionFailed() {
    return {kDomain, 2, QStringLiteral("La reconnaissance de texte a échoué.")};
}

// One engine per thread and model folder. A folder whose engine could not start keeps a
// null entry, so that a broken installation fails fast instead of on every frame.
using EngineCache = std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>>;

std::mutex& engineCreationMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<tesseract::TessBaseAPI> startEngine(const QString& modelDirectory) {
    const std::lock_guard lock(engineCreationMutex());
    static std::once_flag quietLeptonica;
    std::call_once(quietLeptonica, [] { setMsgSeverity(L_SEVERITY_NONE); });

    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Before Init, so that nothing Init says reaches stderr.
    engine->SetVariable("debug_file", "/dev/null");
    const std::string path = QFile::encodeName(modelDirectory).toStdString();
    // Given to Init, these reach the English engine too. Polarity is already normalised,
    // so retrying lines inverted only costs time.
    const std::vector<std::string> names = {"tessedit_do_invert"};
    const std::vector<std::string> values = {"0"};
    if (engine->Init(path.c_str(), "fra+eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                     false) != 0) {
        qCWarning(lcTesseract) << "cannot start the recognition engine with the models in"
                               << modelDirectory;
        return nullptr;
    }
    engine->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // French first (set on the French engine only): its reading of a line stands unless it
    // is really uncertain, and only then is English asked. The default asks English far
    // more often, and the English model then wins words such as "Déjà" without accents.
    engine->SetVariable("stopper_nondict_certainty_base", "-7");
    return engine;
}

tesseract::TessBaseAPI* engineForThisThread(const QString& modelDirectory) {
    thread_local EngineCache engines;
    auto found = engines.find(modelDirectory);
    if (found == engines.end()) {
        found = engines.emplace(modelDirectory, startEngine(modelDirectory)).first;
    }
    return found->second.get();
}

struct RecognizedLine {
    std::vector<RecognizedWord> words;
    int height = 0;
};

std::vector<RecognizedLine> readLines(tesseract::TessBaseAPI& engine) {
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (!iterator) {
        return lines;
    }
    do {
        if (iterator->Empty(tesseract::RIL_WORD)) {
            continue;
        }
        if (lines.empty() || iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            int left = 0, top = 0, right = 0, bottom = 0;
            iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            lines.push_back(RecognizedLine{{}, bottom - top});
        }
        const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_WORD));
        const QString word = QString::fromUtf8(text.get()).trimmed();
        if (word.isEmpty()) {
            continue;
        }
        int left = 0, top = 0, right = 0, bottom = 0;
        iterator->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        const float confidence = iterator->Confidence(tesseract::RIL_WORD) / 100.0f;
        lines.back().words.push_back(RecognizedWord{word, std::clamp(confidence, 0.0f, 1.0f),
                                                    QRect(left, top, right - left, bottom - top)});
    } while (iterator->Next(tesseract::RIL_WORD));
    return lines;
}

// Enlarged pages stay within what the engine handles in reasonable time and memory.
constexpr double kMaxPagePixels = 12e6;
constexpr int kMaxPageSide = 16000;

double largestScale(const QSize& size) {
    const double byArea = std::sqrt(kMaxPagePixels / (static_cast<double>(size.width()) *
                                                      static_cast<double>(size.height())));
    const double bySide = static_cast<double>(kMaxPageSide) / std::max(size.width(), size.height());
    return std::max(1.0, std::min(byArea, bySide));
}

// One observation per run of words; the box goes back to the unscaled image, lower-left origin.
TextObservation observationOf(const std::vector<RecognizedWord>& words, double scaleX,
                              double scaleY, const QSize& imageSize) {
    QStringList texts;
    QRect bounds;
    double confidence = 0;
    for (const RecognizedWord& word : words) {
        texts << word.text;
        bounds = bounds.united(word.box);
        confidence += word.confidence;
    }
    confidence /= static_cast<double>(words.size());

    const double width = imageSize.width();
    const double height = imageSize.height();
    const double left = std::clamp(bounds.left() / scaleX / width, 0.0, 1.0);
    const double right = std::clamp((bounds.right() + 1) / scaleX / width, 0.0, 1.0);
    const double top = std::clamp(bounds.top() / scaleY / height, 0.0, 1.0);
    const double bottom = std::clamp((bounds.bottom() + 1) / scaleY / height, 0.0, 1.0);
    return TextObservation{
            {TextCandidate{texts.join(QLatin1Char(' ')), static_cast<float>(confidence)}},
            PixelBox{left, top, right, bottom}.normalised(1, 1)};
}

}  // namespace

TesseractRecognizer::TesseractRecognizer(std::optional<QString> modelDirectory)
    : modelDirectory_(modelDirectory ? *modelDirectory
                                     : recognitionModelDirectory().value_or(QString())) {}

Result<std::vector<TextObservation>> TesseractRecognizer::recognize(const QImage& image) {
    return recognizeAs(image, false);
}

Result<std::vector<TextObservation>> TesseractRecognizer::recognizeLine(const QImage& image) {
    return recognizeAs(image, true);
}

Result<std::vector<TextObservation>> TesseractRecognizer::recognizeAs(const QImage& image,
                                                                      bool oneLine) {
    if (!holdsRecognitionModels(modelDirectory_)) {
        return modelsUnavailable();
    }
    tesseract::TessBaseAPI* engine = engineForThisThread(modelDirectory_);
    if (engine == nullptr) {
        return modelsUnavailable();
    }

    std::vector<TextObservation> observations;
    const PreparedGlyphs prepared = withoutBars(withFaintMarksDarkened(normalisedPolarity(image)));
    const QImage& grey = prepared.grey;
    const std::optional<double> glyphHeight = prepared.medianHeight;
    if (!glyphHeight) {
        return observations;  // nothing is drawn on it, so nothing can be read
    }
    const double factor = std::min(recognitionScale(*glyphHeight), largestScale(grey.size()));
    QImage page = grey;
    if (factor != 1.0) {
        page = grey.scaled(std::max(1, static_cast<int>(std::lround(grey.width() * factor))),
                           std::max(1, static_cast<int>(std::lround(grey.height() * factor))),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_Grayscale8);
    }
    const double scaleX = static_cast<double>(page.width()) / grey.width();
    const double scaleY = static_cast<double>(page.height()) / grey.height();

    // The mode is the engine's until changed, and the engine is this thread's: set each time.
    engine->SetPageSegMode(oneLine ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SPARSE_TEXT);
    engine->SetImage(page.constBits(), page.width(), page.height(), 1,
                     static_cast<int>(page.bytesPerLine()));
    engine->SetSourceResolution(70);
    const bool recognised = engine->Recognize(nullptr) == 0;
    std::vector<RecognizedLine> lines;
    if (recognised) {
        lines = readLines(*engine);
    }
    engine->Clear();
    if (!recognised) {
        return recognitionFailed();
    }

    for (const RecognizedLine& line : lines) {
        for (const auto& piece : splitAtWideGaps(line.words, line.height)) {
            observations.push_back(observationOf(piece, scaleX, scaleY, image.size()));
        }
    }
    return observations;
}

}  // namespace zix
