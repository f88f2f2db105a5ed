#pragma once

#include "capture/windows/window_source.h"

#include <map>

namespace zix {

// A window server in memory: the listed windows, launch times and images are whatever the
// test sets.
class FakeWindowSource final : public WindowSource {
public:
    std::vector<CandidateWindow> windows;
    std::optional<ErrorValue> listingFailure;
    std::map<qint32, qint64> launchTimes;
    std::map<quint32, QImage> images;
    qint32 ownPid = 4242;
    bool granted = true;
    int listings = 0;
    int accessRequests = 0;
    // A desktop with its own chooser (the ScreenCast portal) when set: what the DJ's pick
    // gives, and the windows listed after a successful pick.
    std::optional<Result<bool>> desktopPick;
    std::vector<CandidateWindow> pickedWindows;
    std::vector<DJSoftware> desktopPicks;
    // The frames of these tests are drawn for a screen with two pixels per point.
    double pixelRatio = 2;

    Result<std::vector<CandidateWindow>> shareableWindows() override {
        ++listings;
        if (listingFailure) {
            return *listingFailure;
        }
        return windows;
    }
    qint32 ownProcessID() const override { return ownPid; }
    std::optional<qint64> launchTimeMs(qint32 processID) override {
        const auto found = launchTimes.find(processID);
        return found == launchTimes.end() ? std::nullopt : std::optional<qint64>(found->second);
    }
    bool accessGranted() override { return granted; }
    double devicePixelRatio() const override { return pixelRatio; }
    void requestAccess() override { ++accessRequests; }
    bool picksOnDesktop() const override { return desktopPick.has_value(); }
    QCoro::Task<Result<bool>> pickOnDesktop(DJSoftware software) override {
        desktopPicks.push_back(software);
        if (desktopPick->ok() && desktopPick->value()) {
            windows = pickedWindows;
        }
        co_return *desktopPick;
    }
    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override {
        const auto found = images.find(windowID);
        if (found == images.end()) {
            return ErrorValue{QStringLiteral("DJWindow"), 1,
                              QStringLiteral("Fenêtre introuvable.")};
        }
        return found->second.scaled(pixelWidth, pixelHeight);
    }
};

}  // namespace zix
