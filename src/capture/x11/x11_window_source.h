#pragma once

#include "capture/windows/desktop_entries.h"
#include "capture/windows/window_source.h"

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zix {

class SharedPixels;
class XcbConnection;
struct ClientWindow;

// How a capture's pixels come from the server.
enum class PixelTransport {
    sharedMemory,  // MIT-SHM when the server offers it, the socket otherwise
    socket,        // always a plain GetImage reply
};

// The window source of an X11 desktop. It keeps one connection, and with it the composite
// redirection, for its whole life; a lost or missing display is retried on the next call.
// Every call may run on any thread; callThread offers one of its own.
class X11WindowSource : public WindowSource {
public:
    // An empty display name means $DISPLAY.
    explicit X11WindowSource(QString displayName = {},
                             PixelTransport transport = PixelTransport::sharedMemory);
    ~X11WindowSource() override;

    Result<std::vector<CandidateWindow>> shareableWindows() override;
    qint32 ownProcessID() const override;
    std::optional<qint64> launchTimeMs(qint32 processID) override;
    bool accessGranted() override;  // X11 has no screen-recording permission
    void requestAccess() override;
    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override;
    QThreadPool* callThread() override { return &callThread_; }

    // Whether the last capture came through shared memory.
    bool lastCaptureShared() const { return lastCaptureShared_; }

private:
    Result<std::shared_ptr<XcbConnection>> connection();
    CandidateWindow candidateFrom(const ClientWindow& client);
    std::shared_ptr<SharedPixels> sharedPixels(const std::shared_ptr<XcbConnection>& connection,
                                               size_t bytes);

    QString displayName_;
    PixelTransport transport_;
    std::mutex mutex_;
    std::shared_ptr<XcbConnection> connection_;
    DesktopEntryIndex desktopEntries_;
    // One capture at a time picks a segment. A captured image lives on the pixels of its
    // segment, so a segment is written again only once no image holds it (the list's own
    // reference is then the only one); a few of them let a frame in reading overlap the
    // next capture.
    std::mutex captureMutex_;
    std::vector<std::shared_ptr<SharedPixels>> shared_;
    std::atomic<bool> lastCaptureShared_ = false;
    // Last, so that it is destroyed first: its destructor waits for calls still running.
    QThreadPool callThread_;
};

}  // namespace zix
