#pragma once

#include "app/tracking/frame_reading.h"
#include "capture/reading/deck_reading.h"

#include <QImage>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QThreadPool;

namespace zix {

// Reads every region of one frame as the tracking does (regions in parallel on the pool's
// threads, MASTER not read), keeping the recognised lines too, so that the zone test can
// tell what a region lacks. The first failing region (in region order) fails the frame.
QCoro::Task<Result<std::vector<DeckReading>>> readZones(
        QThreadPool& pool, QImage image, std::vector<Rect> regions, CatalogMatcher matcher,
        std::shared_ptr<RecognizersPerThread> recognizers);

}  // namespace zix
