#pragma once

#include "capture/windows/window_source.h"

#include <QImage>

namespace zix::replay {

// A window server that shows one DJ window whose content is whatever frame the replay put
// there last: the application object lists and captures it as it would a real one.
class ReplayWindowSource final : public WindowSource {
public:
    explicit ReplayWindowSource(QString applicationName);

    // The frame every capture returns from now on; the window takes its size.
    void show(const QImage& frame);

    Result<std::vector<CandidateWindow>> shareableWindows() override;
    qint32 ownProcessID() const override { return 1; }
    std::optional<qint64> launchTimeMs(qint32 processID) override;
    bool accessGranted() override { return true; }
    void requestAccess() override {}
    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override;

private:
    QString applicationName_;
    QImage frame_;
};

}  // namespace zix::replay
