#pragma once

#include "app/tracking/background_priority.h"
#include "app/tracking/frame_reading.h"
#include "service/error_value.h"

#include <QFuture>
#include <QString>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace zix {

inline ErrorValue readingFailure(const QString& description) {
    return ErrorValue{QStringLiteral("Recognition"), 1, description};
}

// Runs one reading on a worker thread with that thread's recogniser, the thread put below the
// DJ application's priority first. A missing recogniser or an exception from the engine
// becomes an error value: nothing thrown crosses the pool.
template <typename Reading, typename Read>
Result<Reading> readOnWorker(RecognizersPerThread& recognizers, Read&& read) {
    lowerThisThreadPriority();
    try {
        TextRecognizer* recognizer = recognizers.forCurrentThread();
        if (!recognizer) {
            return readingFailure(QStringLiteral("Aucun moteur de reconnaissance disponible."));
        }
        return std::forward<Read>(read)(*recognizer);
    } catch (const std::exception& error) {
        return readingFailure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return readingFailure(QStringLiteral("Échec de la reconnaissance."));
    }
}

// Awaits every reading, even after a failure, so none outlives the wait; the values come
// back in order, or the first failure (in order) fails them all.
template <typename Value>
QCoro::Task<Result<std::vector<Value>>> awaitEveryReading(
        std::vector<QFuture<Result<Value>>> readings) {
    std::vector<Value> values;
    values.reserve(readings.size());
    std::optional<ErrorValue> failure;
    for (QFuture<Result<Value>>& reading : readings) {
        Result<Value> read = co_await reading;
        if (failure) {
            continue;
        }
        if (!read) {
            failure = read.error();
            continue;
        }
        values.push_back(std::move(read).value());
    }
    if (failure) {
        co_return *failure;
    }
    co_return values;
}

}  // namespace zix
