/*
 * Stands in for a window server during replay: show() stores the latest frame as 32-bit RGB,
 * shareableWindows() then lists one window of that frame's size under fixed window and process
 * identifiers, and capture() hands the stored frame back, rescaled when the requested pixel size
 * differs. Before the first show(), no window is listed and every capture fails.
 */
#include "replay_window_source.h"

namespace zix::replay {

namespace {

constexpr quint32 replayWindowID = 0x2a00001;
constexpr qint32 replayProcessID = 4242;

}  // namespace

ReplayWindowSource::ReplayWindowSource(QString applicationName)
    : applicationName_(std::move(applicationName)) {}

void ReplayWindowSource::show(const QImage& frame) {
    frame_ = frame.convertToFormat(QImage::Format_RGB32);
}

Result<std::vector<CandidateWindow>> ReplayWindowSource::shareableWindows() {
    if (frame_.isNull()) {
        return std::vector<CandidateWindow>{};
    }
    CandidateWindow window;
    window.windowID = replayWindowID;
    window.frame = QRectF(0, 0, frame_.width(), frame_.height());
    window.title = applicationName_;
    window.owningApplication = OwningApplication{replayProcessID, applicationName_, QString()};
    return std::vector<CandidateWindow>{window};
}

std::optional<qint64> ReplayWindowSource::launchTimeMs(qint32 processID) {
    // Only the fixed replay process has a launch time; any other process ID gets none.
    return processID == replayProcessID ? std::optional<qint64>(1) : std::nullopt;
}

Result<QImage> ReplayWindowSource::capture(quint32 windowID, int pixelWidth, int pixelHeight) {
    if (windowID != replayWindowID || frame_.isNull()) {
        return ErrorValue{QStringLiteral("DJWindow"), 1, QStringLiteral("Fenêtre introuvable.")};
    }
    if (frame_.width() == pixelWidth && frame_.height() == pixelHeight) {
        return frame_;
    }
    return frame_.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace zix::replay
