#pragma once

#include "core/rect.h"

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace zix {

// Rows [top, bottom) of an image.
using RowBand = std::pair<int, int>;

// A 64-bit fingerprint (XXH3) of the pixels of the given rows, full width, in order.
quint64 rowsFingerprint(const QImage& image, const std::vector<RowBand>& bands);

// The same for the pixels of those rows that lie outside every one of `holes` (rectangles of
// the image): what surrounds the holes, whatever they hold.
quint64 rowsFingerprintAround(const QImage& image, const std::vector<RowBand>& bands,
                              const std::vector<QRect>& holes);

// A fingerprint of what a layout of regions shows in a frame: each region's rectangle and
// pixels, and `salt` (what else the reading depends on).
quint64 layoutFingerprint(const QImage& frame, const std::vector<Rect>& layout, quint64 salt);

}  // namespace zix
