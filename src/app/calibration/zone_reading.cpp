/*
 * Reads every region of one frame in parallel. The image, regions and matcher go into one
 * unchanging job that the tasks share by pointer. One pool task per region crops its rectangle and
 * reads it with a recognizer obtained through readOnWorker. The coroutine then awaits all the
 * futures together through awaitEveryReading.
 */
#include "app/calibration/zone_reading.h"

#include "app/tracking/worker_reading.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace zix {

namespace {

// Everything a region task needs, built once per frame and never changed after.
struct ZoneJob {
    QImage image;
    std::vector<Rect> regions;
    CatalogMatcher matcher;
};

// One region, on a worker thread; the job is shared read-only by the workers.
Result<DeckReading> readZone(const std::shared_ptr<const ZoneJob>& job, size_t index,
                             const std::shared_ptr<RecognizersPerThread>& recognizers) {
    return readOnWorker<DeckReading>(
            *recognizers, [&](TextRecognizer& recognizer) -> Result<DeckReading> {
                const Result<QImage> crop = regionCrop(job->image, job->regions[index]);
                if (!crop) {
                    return crop.error();
                }
                return readCrop(crop.value(), job->matcher, false, recognizer);
            });
}

}  // namespace

QCoro::Task<Result<std::vector<DeckReading>>> readZones(
        QThreadPool& pool, QImage image, std::vector<Rect> regions, CatalogMatcher matcher,
        std::shared_ptr<RecognizersPerThread> recognizers) {
    // Each task gets its own copy of this pointer, so the job lives until the last task that uses
    // it ends.
    const auto job = std::make_shared<const ZoneJob>(
            ZoneJob{std::move(image), std::move(regions), std::move(matcher)});
    std::vector<QFuture<Result<DeckReading>>> pending;
    pending.reserve(job->regions.size());
    for (size_t index = 0; index < job->regions.size(); ++index) {
        pending.push_back(QtConcurrent::run(&pool, readZone, job, index, recognizers));
    }
    co_return co_await awaitEveryReading(std::move(pending));
}

}  // namespace zix
