#pragma once

#include "capture/windows/window_source.h"
#include "capture/windows/desktop_entries.h"

#include <QString>

#include <memory>
#include <mutex>

namespace zix {

class XcbConnection;
struct ClientWindow;

// The window source of an X11 desktop. It keeps one connection, and with it the composite
// redirection, for its whole life; a lost or missing display is retried on the next call.
class X11WindowSource : public WindowSource {
public:
    // An empty display name means $DISPLAY.
    explicit X11WindowSource(QString displayName = {});
    ~X11WindowSource() override;

    Result<std::vector<CandidateWindow>> shareableWindows() override;
    qint32 ownProcessID() const override;
    std::optional<qint64> launchTimeMs(qint32 processID) override;
    bool accessGranted() override;  // X11 has no screen-recording permission
    void requestAccess() override;
    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override;

private:
    Result<std::shared_ptr<XcbConnection>> connection();
    CandidateWindow candidateFrom(const ClientWindow& client);

    QString displayName_;
    std::mutex mutex_;
    std::shared_ptr<XcbConnection> connection_;
    DesktopEntryIndex desktopEntries_;
};

}  // namespace zix
