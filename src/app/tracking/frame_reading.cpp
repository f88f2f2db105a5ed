/*
 * Runs text recognition for a captured frame on a thread pool. readFrame starts one QtConcurrent
 * task per region, and readWindowLines starts a single task for the whole image. Each task takes
 * its thread's recogniser from RecognizersPerThread, which makes one per pool thread through the
 * factory and drops it when that thread finishes. When the job carries a FrameReadingMemory,
 * readFrame prepares it before any task starts, and each region task then reads only the changed
 * pixels, using the memory kept for its region index.
 */
#include "app/tracking/frame_reading.h"

#include "app/tracking/freed_memory.h"
#include "app/tracking/worker_reading.h"
#include "capture/reading/deck_reading.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace zix {

namespace {

// One region of the frame, on a worker thread. The job is shared read-only by the workers.
Result<DeckObservation> readRegion(const std::shared_ptr<const FrameReadingJob>& job, size_t index,
                                   const std::shared_ptr<RecognizersPerThread>& recognizers) {
    return readOnWorker<DeckObservation>(*recognizers, [&](TextRecognizer& recognizer) {
        // With a memory, the region's own memory entry and last path are chosen by the same index
        // as the region; without one, the region is read whole.
        if (job->memory) {
            return readChangedPixels(job->image, job->regions[index], job->matcher,
                                     job->allowMaster, recognizer, job->memory->region(index),
                                     &job->memory->lastPath(index));
        }
        return readDeck(job->image, job->regions[index], job->matcher, job->allowMaster,
                        recognizer);
    });
}

// The whole frame, on a worker thread.
Result<std::vector<OCRLine>> readWholeFrame(
        const QImage& image, const std::shared_ptr<RecognizersPerThread>& recognizers) {
    return readOnWorker<std::vector<OCRLine>>(
            *recognizers, [&](TextRecognizer& recognizer) -> Result<std::vector<OCRLine>> {
                // A null image fails before any recogniser is asked.
                if (image.isNull()) {
                    return readingFailure(QStringLiteral("Capture vide."));
                }
                // Keeps the low trim threshold for the whole recognition, so the large temporaries
                // it frees go back to the system rather than staying at this worker's arena top.
                const ArenaTopsReturnedAtOnce windowSizedTemporaries;
                Result<std::vector<TextObservation>> recognised = recognizer.recognize(image);
                if (!recognised) {
                    return recognised.error();
                }
                std::vector<OCRLine> lines;
                for (const TextObservation& observation : recognised.value()) {
                    // Observations without candidates are dropped, so there can be fewer lines
                    // than observations.
                    if (!observation.candidates.empty()) {
                        const TextCandidate& best = observation.candidates.front();
                        lines.push_back(OCRLine{best.text, best.confidence, observation.box});
                    }
                }
                return lines;
            });
}

}  // namespace

TextRecognizer* RecognizersPerThread::forCurrentThread() {
    QThread* thread = QThread::currentThread();
    {
        const std::lock_guard lock(mutex_);
        // A thread that already made its recogniser gets it back without calling the factory.
        if (const auto found = byThread_.find(thread); found != byThread_.end()) {
            return found->second.get();
        }
    }
    // Made outside the lock: a recogniser may take a while to start.
    std::unique_ptr<TextRecognizer> made = factory_ ? factory_() : nullptr;
    // No factory, or a null result: nothing is stored, so the next call on this thread asks the
    // factory again.
    if (!made) {
        return nullptr;
    }
    TextRecognizer* recognizer = made.get();
    {
        const std::lock_guard lock(mutex_);
        // Only the calling thread inserts under its own key, so the entry found absent above is
        // still absent here.
        byThread_[thread] = std::move(made);
    }
    // A pool retires idle threads; their recognisers go with them.
    QObject::connect(
            thread, &QThread::finished, thread,
            [weak = weak_from_this(), thread] {
                // The weak pointer lets this object be destroyed before the thread ends; the slot
                // then does nothing.
                if (const auto self = weak.lock()) {
                    self->forget(thread);
                }
            },
            Qt::DirectConnection);
    return recognizer;
}

void RecognizersPerThread::forget(QThread* thread) {
    std::unique_ptr<TextRecognizer> leaving;
    // The lock is declared after `leaving`, so it is released first and the recogniser is
    // destroyed outside the mutex.
    const std::lock_guard lock(mutex_);
    if (const auto found = byThread_.find(thread); found != byThread_.end()) {
        leaving = std::move(found->second);
        byThread_.erase(found);
    }
}

QCoro::Task<Result<std::vector<DeckObservation>>> readFrame(
        QThreadPool& pool, FrameReadingJob job, std::shared_ptr<RecognizersPerThread> recognizers) {
    // Prepared on the calling thread before any worker starts, so no task sees the memory
    // unprepared.
    if (job.memory) {
        job.memory->prepare(job.context);
    }
    // One const copy shared by every task; it lives until the last task holding it ends.
    const auto shared = std::make_shared<const FrameReadingJob>(std::move(job));
    std::vector<QFuture<Result<DeckObservation>>> readings;
    readings.reserve(shared->regions.size());
    for (size_t index = 0; index < shared->regions.size(); ++index) {
        // Each task gets its region index, so the futures stay in region order.
        readings.push_back(QtConcurrent::run(&pool, readRegion, shared, index, recognizers));
    }
    co_return co_await awaitEveryReading(std::move(readings));
}

QCoro::Task<Result<std::vector<OCRLine>>> readWindowLines(
        QThreadPool& pool, QImage image, std::shared_ptr<RecognizersPerThread> recognizers) {
    QFuture<Result<std::vector<OCRLine>>> reading =
            QtConcurrent::run(&pool, readWholeFrame, std::move(image), std::move(recognizers));
    co_return co_await reading;
}

}  // namespace zix
