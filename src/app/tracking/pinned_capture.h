#pragma once

#include "capture/windows/window_source.h"

#include <QImage>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace zix {

// The window's width ÷ height may drift this much from the calibrated one before the regions
// are considered to belong to another layout.
inline constexpr double windowShapeTolerance = 0.13;

// How one flow wants the pinned window captured: which waits it checks for being overtaken,
// and whether the window must keep a shape.
struct PinnedCaptureRules {
    // Whether the work is still wanted; when it is not, the capture ends as `dropped`.
    std::function<bool()> stillCurrent;
    bool checkAfterLookup = true;
    bool checkAfterCapture = true;
    // When set, a window whose shape drifted from it by the tolerance or more ends as
    // `shapeChanged`, before any capture.
    std::optional<double> expectedAspect;
};

// A capture of the pinned window, or why there is none. Each flow decides what a failure
// tells the DJ; `dropped` is always silent.
struct PinnedCapture {
    enum class Outcome {
        captured,
        dropped,        // the application object is gone, or the work was overtaken
        windowMissing,  // the pinned window was not found
        shapeChanged,   // the window no longer has the expected shape
        captureFailed,
    };
    Outcome outcome = Outcome::dropped;
    CandidateWindow window;    // from the lookup on
    QImage image;              // when captured
    qint64 startedAt = 0;      // wall-clock ms just before the capture
    double startedUptime = 0;  // uptime seconds just before the capture

    bool captured() const { return outcome == Outcome::captured; }
};

}  // namespace zix
