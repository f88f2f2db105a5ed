#include "app/calibration/zone_reading.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <optional>

namespace zix {

namespace {

ErrorValue readingFailure(const QString& description) {
    return ErrorValue{QStringLiteral("Recognition"), 1, description};
}

struct ZoneJob {
    QImage image;
    std::vector<Rect> regions;
    CatalogMatcher matcher;
};

// One region, on a worker thread; the job is shared read-only by the workers.
Result<DeckReading> readZone(const std::shared_ptr<const ZoneJob>& job, size_t index,
                             const std::shared_ptr<RecognizersPerThread>& recognizers) {
    try {
        TextRecognizer* recognizer = recognizers->forCurrentThread();
        if (!recognizer) {
            return readingFailure(QStringLiteral("Aucun moteur de reconnaissance disponible."));
        }
        const Result<QImage> crop = regionCrop(job->image, job->regions[index]);
        if (!crop) {
            return crop.error();
        }
        return readCrop(crop.value(), job->matcher, false, *recognizer);
    } catch (const std::exception& error) {
        return readingFailure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return readingFailure(QStringLiteral("Échec de la reconnaissance."));
    }
}

}  // namespace

QCoro::Task<Result<std::vector<DeckReading>>> readZones(
        QThreadPool& pool, QImage image, std::vector<Rect> regions, CatalogMatcher matcher,
        std::shared_ptr<RecognizersPerThread> recognizers) {
    const auto job = std::make_shared<const ZoneJob>(
            ZoneJob{std::move(image), std::move(regions), std::move(matcher)});
    std::vector<QFuture<Result<DeckReading>>> pending;
    pending.reserve(job->regions.size());
    for (size_t index = 0; index < job->regions.size(); ++index) {
        pending.push_back(QtConcurrent::run(&pool, readZone, job, index, recognizers));
    }
    std::vector<DeckReading> readings;
    std::optional<ErrorValue> failure;
    // Every reading is awaited, even after a failure, so none outlives the wait.
    for (QFuture<Result<DeckReading>>& reading : pending) {
        Result<DeckReading> read = co_await reading;
        if (failure) {
            continue;
        }
        if (!read) {
            failure = read.error();
            continue;
        }
        readings.push_back(std::move(read).value());
    }
    if (failure) {
        co_return *failure;
    }
    co_return readings;
}

}  // namespace zix
