#include "profiles/preflight.h"

#include "profiles/dj_calibration.h"

#include <algorithm>
#include <cmath>

namespace zix::CalibrationAudit {

namespace {

// A deck may share at most this fraction of the smaller of two regions with a neighbour.
constexpr double kMaximumOverlap = 0.35;

struct Grid {
    int columns = 0;
    int rows = 0;
};

Grid grid(int deckCount) {
    return deckCount <= 2 ? Grid{deckCount, 1} : Grid{2, 2};
}

struct Band {
    double inset;
    double heightOneRow;
    double baseOneRow;
    double heightTwoRows;
    double baseTwoRows;
};

constexpr Band kBands[] = {
        {0.015, 0.23, 0.76, 0.48, 0.5},  // A
        {0.012, 0.37, 0.62, 0.6, 0.38},  // B
        {0.012, 0.5, 0.48, 0.76, 0.22},  // C
};

// Skins draw a deck's text a few pixels from the window's side; a region held off that side
// cuts the first letters. The sides between decks keep their margin.
Rect toWindowSides(Rect region, int column, int columns) {
    if (column == 0) {
        region.width += region.x;
        region.x = 0;
    }
    if (column == columns - 1) {
        region.width = 1.0 - region.x;
    }
    return region;
}

DeckLayout bandLayout(const Band& band, int deckCount) {
    const Grid g = grid(deckCount);
    const double height = g.rows == 1 ? band.heightOneRow : band.heightTwoRows;
    const double base = g.rows == 1 ? band.baseOneRow : band.baseTwoRows;
    DeckLayout layout;
    for (int k = 0; k < deckCount; ++k) {
        const int row = k / g.columns;
        const int column = k % g.columns;
        layout.push_back(toWindowSides(
                Rect{
                        static_cast<double>(column) / g.columns + band.inset,
                        base + (g.rows - 1 - row) * height / g.rows,
                        1.0 / g.columns - 2 * band.inset,
                        height / g.rows - 0.012,
                },
                column, g.columns));
    }
    return layout;
}

double area(const Rect& r) {
    return r.width * r.height;
}

double intersectionArea(const Rect& a, const Rect& b) {
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

bool separated(const DeckLayout& regions, size_t k) {
    for (size_t j = 0; j < regions.size(); ++j) {
        if (j == k) {
            continue;
        }
        const double smaller = std::min(area(regions[k]), area(regions[j]));
        if (intersectionArea(regions[k], regions[j]) > kMaximumOverlap * smaller) {
            return false;
        }
    }
    return true;
}

bool readable(const DeckObservation& observation) {
    return observation.track.has_value() && !observation.clocks.empty() &&
           std::all_of(observation.clocks.begin(), observation.clocks.end(),
                       [](double v) { return std::isfinite(v); });
}

bool validLayout(const DeckLayout& regions) {
    DJCalibration calibration;
    calibration.aspect = 1;
    for (const Rect& r : regions) {
        calibration.rectangles.push_back({r.x, r.y, r.width, r.height});
    }
    return calibration.valid(static_cast<int>(regions.size()));
}

}  // namespace

DeckLayout presets(int deckCount) {
    if (deckCount < 1 || deckCount > 4) {
        return {};
    }
    const Grid g = grid(deckCount);
    DeckLayout layout;
    for (int k = 0; k < deckCount; ++k) {
        const int row = k / g.columns;
        const int column = k % g.columns;
        layout.push_back(toWindowSides(
                Rect{
                        static_cast<double>(column) / g.columns + 0.012,
                        0.96 - (row + 1) * 0.7 / g.rows,
                        1.0 / g.columns - 0.024,
                        0.7 / g.rows - 0.02,
                },
                column, g.columns));
    }
    return layout;
}

std::vector<DeckLayout> automaticCandidates(int deckCount) {
    if (deckCount < 1 || deckCount > 4) {
        return {};
    }
    std::vector<DeckLayout> candidates;
    for (const Band& band : kBands) {
        candidates.push_back(bandLayout(band, deckCount));
    }
    candidates.push_back(presets(deckCount));
    return candidates;
}

std::set<int> readyDecks(const std::vector<DeckObservation>& observations,
                         const DeckLayout& regions) {
    if (observations.empty() || observations.size() > 4 || observations.size() != regions.size()) {
        return {};
    }
    if (!validLayout(regions)) {
        return {};
    }
    std::set<int> ready;
    for (size_t k = 0; k < regions.size(); ++k) {
        if (separated(regions, k) && readable(observations[k])) {
            ready.insert(static_cast<int>(k) + 1);
        }
    }
    return ready;
}

}  // namespace zix::CalibrationAudit
