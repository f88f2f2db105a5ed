#pragma once

#include "core/rect.h"
#include "profiles/dj_software.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zix {

// The deck regions drawn over one window, one [x, y, width, height] entry per deck in deck
// order, normalised to the window image (origin lower-left), with the window's width ÷ height
// at capture time.
struct DJCalibration {
    std::vector<std::vector<double>> rectangles;
    double aspect = 0;

    // 1 to 4 decks, a finite positive aspect, one entry per deck, each exactly four finite
    // numbers with positive size inside the image (1.001 bound for rounding slack).
    bool valid(int deckCount) const;

    // Only meaningful on a calibration that passed valid().
    std::vector<Rect> regions() const;

    // The editor's frames as [minimum x, minimum y, width, height] entries.
    static DJCalibration fromFrames(const std::vector<Rect>& frames, double aspect);

    // Exactly an object with `rectangles` (array of arrays of numbers) and `aspect` (number);
    // anything else gives nothing.
    static std::optional<DJCalibration> fromJson(const QByteArray& data);
    // Nothing when a number is not finite (JSON cannot carry it).
    std::optional<QByteArray> toJson() const;

    friend bool operator==(const DJCalibration&, const DJCalibration&) = default;
};

// "zix.dj.calibration.v6.<software>.<applicationID>.<deckCount>", the application identifier
// taken as it is (it may hold full stops).
QString calibrationKey(DJSoftware software, const QString& applicationID, int deckCount);

}  // namespace zix
