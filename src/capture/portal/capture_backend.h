#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace zix {

// Where the DJ window is seen: the X11 server, or the desktop's ScreenCast portal.
enum class CaptureBackend { x11, portal };

// "x11" and "portal", as --capture takes them.
QString captureBackendName(CaptureBackend backend);
std::optional<CaptureBackend> captureBackendFromName(const QString& name);

// A Wayland session: XDG_SESSION_TYPE says so, or a Wayland display is named.
bool isWaylandSession(const QProcessEnvironment& environment);

// The session bus has a ScreenCast portal that can share single windows.
bool portalSharesWindows(const QDBusConnection& bus);

// What the desktop's ScreenCast portal offers (AvailableSourceTypes), as far as the panel
// cares: nothing when there is no portal.
enum class PortalOffer { none, screensOnly, windows };
PortalOffer portalOffer(uint availableSourceTypes);

// What the DJ is told when a Wayland desktop leaves the panel with X11 alone, which sees only
// XWayland windows: nothing when the portal shares windows, off Wayland, or when X11 was
// asked for.
std::optional<QString> x11FallbackNotice(std::optional<CaptureBackend> forced, bool waylandSession,
                                         PortalOffer offer);

// The forced backend when there is one; otherwise the portal on a Wayland session that
// has one, X11 everywhere else (XWayland included).
CaptureBackend chooseCaptureBackend(std::optional<CaptureBackend> forced, bool waylandSession,
                                    bool portalPresent);

}  // namespace zix
