/*
 * Computes 64-bit XXH3 fingerprints of pixels: the full rows of some bands, those rows minus hole
 * rectangles, or each region of a layout with its normalised bounds and a salt. Each call streams
 * bytes into one XXH3 state, and addRows hashes only the pixel bytes of each row, so the digest
 * depends on which pixels are hashed and in what order.
 */
#include "capture/reading/pixel_fingerprint.h"

#include "capture/reading/pixel_rect.h"

#include <algorithm>
#include <memory>

#include <xxhash.h>

namespace zix {

namespace {

struct StateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using HashState = std::unique_ptr<XXH3_state_t, StateDeleter>;

HashState newState() {
    HashState state(XXH3_createState());
    XXH3_64bits_reset(state.get());
    return state;
}

// The pixels of each row only: padding at a row's end may hold anything.
void addRows(XXH3_state_t* state, const QImage& image, int left, int width, int top, int bottom) {
    // For a 32-bit image, left 5 and width 10 give a byte offset of 20 and 40 bytes; at depths
    // below 8 bits the length rounds up to whole bytes.
    const auto offset = static_cast<size_t>(left) * image.depth() / 8;
    const auto rowBytes = (static_cast<size_t>(width) * image.depth() + 7) / 8;
    for (int y = top; y < bottom; ++y) {
        XXH3_64bits_update(state, image.constScanLine(y) + offset, rowBytes);
    }
}

}  // namespace

quint64 rowsFingerprint(const QImage& image, const std::vector<RowBand>& bands) {
    const HashState state = newState();
    for (const RowBand& band : bands) {
        // Bands are clipped to the image, so a band reaching past either edge adds fewer rows, or
        // none.
        addRows(state.get(), image, 0, image.width(), std::max(band.first, 0),
                std::min(band.second, image.height()));
    }
    return XXH3_64bits_digest(state.get());
}

quint64 rowsFingerprintAround(const QImage& image, const std::vector<RowBand>& bands,
                              const std::vector<QRect>& holes) {
    const HashState state = newState();
    std::vector<std::pair<int, int>> cut;  // the holes' columns [left, right) on one row
    for (const RowBand& band : bands) {
        for (int y = std::max(band.first, 0); y < std::min(band.second, image.height()); ++y) {
            cut.clear();
            for (const QRect& hole : holes) {
                // QRect's bottom() and right() are inclusive, hence <= here and right() + 1 for an
                // exclusive column end.
                if (y >= hole.top() && y <= hole.bottom()) {
                    cut.emplace_back(std::clamp(hole.left(), 0, image.width()),
                                     std::clamp(hole.right() + 1, 0, image.width()));
                }
            }
            std::sort(cut.begin(), cut.end());
            int x = 0;
            // Sorted by left edge, the holes merge: x only moves forward, so overlapping holes cut
            // once; e.g. holes [2,6) and [4,8) on a row of 10 leave columns 0-1 and 8-9 hashed.
            for (const auto& [left, right] : cut) {
                if (left > x) {
                    addRows(state.get(), image, x, left - x, y, y + 1);
                }
                x = std::max(x, right);
            }
            if (x < image.width()) {
                addRows(state.get(), image, x, image.width() - x, y, y + 1);
            }
        }
    }
    return XXH3_64bits_digest(state.get());
}

quint64 layoutFingerprint(const QImage& frame, const std::vector<Rect>& layout, quint64 salt) {
    const HashState state = newState();
    XXH3_64bits_update(state.get(), &salt, sizeof salt);
    for (const Rect& region : layout) {
        const double bounds[4] = {region.x, region.y, region.width, region.height};
        XXH3_64bits_update(state.get(), bounds, sizeof bounds);
        const auto pixels = coveredPixels(region, frame.size());
        // A region outside the frame still adds its bounds; its pixels are added only at
        // whole-byte depths.
        if (pixels && frame.depth() % 8 == 0) {
            addRows(state.get(), frame, pixels->left(), pixels->width(), pixels->top(),
                    pixels->bottom() + 1);
        }
    }
    return XXH3_64bits_digest(state.get());
}

}  // namespace zix
