/*
 * An in-memory WindowSource for tests. The public fields set the windows listed, an optional
 * listing error, the caller's own process id, the launch times per process, and the pixel ratio.
 * The fake counts listing calls in listings and records each requested capture size in
 * capturedSizes. Access is always reported as granted. Captures return a black image of the
 * requested size.
 */
#pragma once

#include "capture/windows/window_source.h"

#include <QHash>
#include <QSize>

namespace zix::testing {

// A window list and process table held in memory.
class FakeWindowSource : public WindowSource {
public:
    std::vector<CandidateWindow> windows;
    std::optional<ErrorValue> listingFailure;
    qint32 ownPID = 100;
    QHash<qint32, qint64> launchTimes;
    int listings = 0;
    std::vector<QSize> capturedSizes;
    double pixelRatio = 1;

    // A set listingFailure is returned in place of the list, and the call is still counted.
    Result<std::vector<CandidateWindow>> shareableWindows() override {
        ++listings;
        if (listingFailure) {
            return *listingFailure;
        }
        return windows;
    }
    qint32 ownProcessID() const override { return ownPID; }
    // A process missing from launchTimes has no launch time, which stands for a process that is
    // gone.
    std::optional<qint64> launchTimeMs(qint32 processID) override {
        const auto found = launchTimes.constFind(processID);
        return found == launchTimes.constEnd() ? std::nullopt : std::optional(found.value());
    }
    bool accessGranted() override { return true; }
    void requestAccess() override {}
    double devicePixelRatio() const override { return pixelRatio; }
    Result<QImage> capture(quint32, int pixelWidth, int pixelHeight) override {
        capturedSizes.emplace_back(pixelWidth, pixelHeight);
        QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32);
        image.fill(Qt::black);
        return image;
    }
};

// Builds a window titled "Window <id>" with a 1200 × 700 frame at layer 0 by default. The bundle
// identifier stays empty unless it is given.
inline CandidateWindow window(quint32 id, const QString& appName, qint32 pid,
                              const QString& bundle = {}, QRectF frame = {0, 0, 1200, 700},
                              int layer = 0) {
    return CandidateWindow{id, frame, layer, QStringLiteral("Window %1").arg(id),
                           OwningApplication{pid, appName, bundle}};
}

}  // namespace zix::testing
