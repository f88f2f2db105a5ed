#pragma once

#include "capture/reading/changed_pixels_reading.h"
#include "capture/reading/text_recognizer.h"
#include "core/catalog_matcher.h"
#include "core/deck_observation.h"
#include "core/ocr_line.h"
#include "core/rect.h"
#include "service/error_value.h"

#include <QImage>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QThreadPool;

namespace zix {

// The text recognisers of the threads that read frames: each worker thread makes its own
// from the factory on first use and keeps it until the thread ends.
class RecognizersPerThread : public std::enable_shared_from_this<RecognizersPerThread> {
public:
    using Factory = std::function<std::unique_ptr<TextRecognizer>()>;

    explicit RecognizersPerThread(Factory factory) : factory_(std::move(factory)) {}

    // The calling thread's recogniser; nullptr when the factory makes none.
    TextRecognizer* forCurrentThread();

private:
    void forget(QThread* thread);

    std::mutex mutex_;
    Factory factory_;
    std::map<QThread*, std::unique_ptr<TextRecognizer>> byThread_;
};

// Everything the reading of one captured frame needs, copied off the application object
// so that the workers never touch it.
struct FrameReadingJob {
    QImage image;
    std::vector<Rect> regions;  // deck 1 first
    CatalogMatcher matcher;
    bool allowMaster = false;
    // The tracking loop's memory of earlier readings, valid for `context`: with it only the
    // pixels that changed are recognised again. Without it every region is read whole.
    std::shared_ptr<FrameReadingMemory> memory{};
    ReadingContext context{};
};

// Reads every region of the frame with readDeck, the regions in parallel on the pool's
// threads. The observations come back in region order; the first failing region (in
// region order) fails the whole frame. Awaiting resumes on the calling (main) thread.
QCoro::Task<Result<std::vector<DeckObservation>>> readFrame(
        QThreadPool& pool, FrameReadingJob job, std::shared_ptr<RecognizersPerThread> recognizers);

// Every line of the whole frame, best reading of each, boxes normalised to the frame; read
// on one of the pool's threads. Awaiting resumes on the calling (main) thread.
QCoro::Task<Result<std::vector<OCRLine>>> readWindowLines(
        QThreadPool& pool, QImage image, std::shared_ptr<RecognizersPerThread> recognizers);

}  // namespace zix
