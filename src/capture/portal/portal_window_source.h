#pragma once

#include "capture/portal/shared_window_identity.h"
#include "capture/windows/desktop_entries.h"
#include "capture/windows/window_source.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <vector>

class QSettings;

namespace zix {

class PipeWireStream;
class ScreenCastSession;
struct SharedStream;

// The window source of a Wayland desktop: the ScreenCast portal shares the one window the
// DJ picked in the desktop's chooser, PipeWire brings its frames. The listing holds that
// window alone, once its first frame came, and loses it when the stream ends (the window
// closed or the sharing stopped). The portal names no process: the window's title and
// application come from what the desktop remembers of the choice. Listing and capture may
// run on callThread; the sharing itself (sessions, restore tokens) stays on the source's
// own thread, where wantSoftware passes its request.
class PortalWindowSource : public QObject, public WindowSource {
    Q_OBJECT

public:
    // Restore tokens are kept in `settings`, which must outlive the source.
    explicit PortalWindowSource(QSettings& settings,
                                QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~PortalWindowSource() override;

    Result<std::vector<CandidateWindow>> shareableWindows() override;
    qint32 ownProcessID() const override;
    // Nothing: a shared window has no process the desktop would name.
    std::optional<qint64> launchTimeMs(qint32 processID) override;
    // The desktop asks in its chooser; there is no access to request beforehand.
    bool accessGranted() override;
    void requestAccess() override;
    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override;

    // With a stored restore token for the software, shares its window again without the
    // chooser (the desktop shows it when the window is gone). Tried once per software.
    void wantSoftware(DJSoftware software) override;
    bool picksOnDesktop() const override;
    QCoro::Task<Result<bool>> pickOnDesktop(DJSoftware software) override;
    // Keeps the title the desktop restores the shared window by in step with the window.
    void expectWindowTitle(const QString& title) override;
    // The stream's pixels per point (streamPixelRatio); 1 while no window is shared.
    double devicePixelRatio() const override;
    QThreadPool* callThread() override { return &callThread_; }

    // How long a started share may go without a first frame before it counts as failed.
    static constexpr int firstFrameTimeoutMs = 10000;

signals:
    // A window started or stopped being shared: a new listing gives another answer.
    void windowsChanged();
    // A share started by wantSoftware or pickOnDesktop has settled.
    void shareSettled(quint64 serial, int outcome, const zix::ErrorValue& error);
    // A share started by wantSoftware ended without a window: the desktop could not restore
    // it and the DJ closed the chooser it showed instead, or the portal refused or failed.
    // Nobody waits for that share: the DJ is told from here.
    void restoreFailed(const zix::ErrorValue& error);

private:
    enum Outcome { shared = 0, cancelled = 1, failed = 2 };
    struct Share;
    struct SharedWindow;

    void startWanted(DJSoftware software);
    quint64 startShare(DJSoftware software, const std::optional<QString>& restoreToken);
    void sessionStarted(quint64 serial, const SharedStream& stream);
    void firstFrame(quint64 serial);
    void settle(quint64 serial, Outcome outcome, const ErrorValue& error = {});
    void shareEnded(quint64 serial);
    Share* live() const;
    void publish();
    std::shared_ptr<const SharedWindow> published() const;
    // PipeWire objects are made and destroyed on the source's thread only: a stream whose
    // last user was a call on the call thread waits here until that thread destroys it.
    void retireStream(PipeWireStream* stream);
    void destroyRetiredStreams();

    QSettings& settings_;
    QDBusConnection bus_;
    DesktopEntryIndex desktopEntries_;
    std::unique_ptr<Share> current_;
    std::unique_ptr<Share> pending_;
    QSet<QString> restoreTried_;    // raw values of the software already restored
    QSet<quint64> restoreSerials_;  // shares started by wantSoftware
    quint64 serial_ = 0;
    // What the call thread sees of the live share, replaced whole by the source's thread.
    mutable std::mutex publishedMutex_;
    std::shared_ptr<const SharedWindow> published_;
    std::mutex desktopEntriesMutex_;
    std::mutex retiredMutex_;
    std::vector<PipeWireStream*> retired_;
    // Last, so that it is destroyed first: its destructor waits for calls still running.
    QThreadPool callThread_;
};

}  // namespace zix
