#pragma once

#include "core/catalog_track.h"
#include "core/rect.h"

namespace zix::referenceScreenshot {

// What the reference deck screenshot shows in the title band of its first deck. The
// screenshot generator draws exactly this; the screenshot check expects it.
inline CatalogTrack track() {
    return {QStringLiteral("sandstorm"), QStringLiteral("Sandstorm (Original Mix)"),
            QStringLiteral("Darude")};
}

// The first deck's title band: title and counters on one row, the artist below.
inline constexpr Rect deckRegion{0.035, 0.84, 0.37, 0.06};

inline constexpr double elapsedSeconds = 89.6;      // shown as 01:29.6
inline constexpr double remainingSeconds = -200.4;  // shown as -03:20.4

}  // namespace zix::referenceScreenshot
