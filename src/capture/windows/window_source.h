#pragma once

#include "profiles/dj_software.h"
#include "service/error_value.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QThreadPool;

namespace zix {

// The application that owns a listed window.
struct OwningApplication {
    qint32 processID = 0;
    QString applicationName;
    QString bundleIdentifier;  // possibly empty

    friend bool operator==(const OwningApplication&, const OwningApplication&) = default;
};

// One on-screen window as the window server reports it.
struct CandidateWindow {
    quint32 windowID = 0;
    QRectF frame;         // in points, screen coordinates
    int windowLayer = 0;  // 0: an ordinary application window
    std::optional<QString> title;
    std::optional<OwningApplication> owningApplication;

    friend bool operator==(const CandidateWindow&, const CandidateWindow&) = default;
};

// The platform's window list, process facts and single-window capture. Calls are
// synchronous and return their result; a source whose calls may run on any thread offers
// its own thread (callThread), and callers then run them there and await the result
// (onWindowThread, window_calls.h), so listing and capture never hold up the panel.
class WindowSource {
public:
    virtual ~WindowSource() = default;

    // The shareable on-screen windows, desktop windows excluded, in the platform's order.
    virtual Result<std::vector<CandidateWindow>> shareableWindows() = 0;

    virtual qint32 ownProcessID() const = 0;

    // When the running process started, in whole milliseconds since 1970; nothing when
    // there is no such process.
    virtual std::optional<qint64> launchTimeMs(qint32 processID) = 0;

    // Screen-recording access: preflight and request (the request may show a prompt).
    virtual bool accessGranted() = 0;
    virtual void requestAccess() = 0;

    // One still image of one window alone (covering windows are not in it), scaled to
    // the given size in pixels: Format_RGB32 for an opaque window, else Format_ARGB32.
    virtual Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) = 0;

    // The software whose windows are about to be listed. A source that only sees what the
    // user shared (the ScreenCast portal) starts sharing that software's window again from
    // here when it remembers one; the others ignore it.
    virtual void wantSoftware(DJSoftware software);

    // True when the desktop has its own window chooser (the ScreenCast portal): the DJ then
    // picks the window there rather than in the panel's list.
    virtual bool picksOnDesktop() const;
    // Shows the desktop's chooser: true once the picked window is shared (it is then the
    // listed window), false when a newer request replaced it, a failure otherwise (the DJ
    // closing the chooser included: the DJ is told).
    virtual QCoro::Task<Result<bool>> pickOnDesktop(DJSoftware software);

    // The title the chosen DJ window shows now, as far as the panel can tell from what it
    // reads. A source that gets windows back by their title (GNOME's portal) keeps it; the
    // others ignore it.
    virtual void expectWindowTitle(const QString& title);

    // Physical pixels per point of the screen the windows are on: 1 on a plain X11 display
    // (one point is one pixel), 2 on a doubled (Retina-like) screen.
    virtual double devicePixelRatio() const { return 1; }

    // A thread of the source's own on which every call above may run, one at a time; none
    // (the default) when calls must stay on the caller's thread.
    virtual QThreadPool* callThread() { return nullptr; }
};

}  // namespace zix
