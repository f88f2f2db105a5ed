/*
 * Decides which capture backend the panel uses and what the DJ is told about it. Backend names map
 * both ways for the --capture option. The session type comes from the environment, and the
 * portal's offer comes from its AvailableSourceTypes bitmask read over D-Bus. chooseCaptureBackend
 * and x11FallbackNotice both let a forced backend win, then weigh the Wayland session and the
 * portal.
 */
#include "capture/portal/capture_backend.h"

#include "capture/portal/portal_names.h"

namespace zix {

QString captureBackendName(CaptureBackend backend) {
    return backend == CaptureBackend::portal ? QStringLiteral("portal") : QStringLiteral("x11");
}

std::optional<CaptureBackend> captureBackendFromName(const QString& name) {
    for (CaptureBackend backend : {CaptureBackend::x11, CaptureBackend::portal}) {
        // Matching is exact and case-sensitive; any other text gives nullopt.
        if (name == captureBackendName(backend)) {
            return backend;
        }
    }
    return std::nullopt;
}

bool isWaylandSession(const QProcessEnvironment& environment) {
    // Either signal suffices; for example, XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY set still
    // counts as Wayland.
    return environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland") ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

bool portalSharesWindows(const QDBusConnection& bus) {
    return portalOffer(portal::screenCastProperty(bus, QStringLiteral("AvailableSourceTypes"))) ==
           PortalOffer::windows;
}

PortalOffer portalOffer(uint availableSourceTypes) {
    // The window bit wins over any other bits. A value with only other bits set gives screensOnly,
    // and 0 gives none.
    if (availableSourceTypes & portal::windowSourceType) {
        return PortalOffer::windows;
    }
    return availableSourceTypes != 0 ? PortalOffer::screensOnly : PortalOffer::none;
}

std::optional<QString> x11FallbackNotice(std::optional<CaptureBackend> forced, bool waylandSession,
                                         PortalOffer offer) {
    if (forced || !waylandSession) {
        return std::nullopt;
    }
    switch (offer) {
        case PortalOffer::windows:
            return std::nullopt;
        case PortalOffer::screensOnly:
            return QStringLiteral(
                    "Ce bureau ne partage que des écrans : lancez le logiciel DJ sous XWayland "
                    "(Mixxx : QT_QPA_PLATFORM=xcb), ses fenêtres sont alors lues.");
        case PortalOffer::none:
            return QStringLiteral(
                    "Ce bureau n’offre pas le partage de fenêtres (xdg-desktop-portal absent) : "
                    "seules les fenêtres XWayland sont lues. Installez-le ou lancez le logiciel "
                    "DJ sous XWayland.");
    }
    return std::nullopt;
}

CaptureBackend chooseCaptureBackend(std::optional<CaptureBackend> forced, bool waylandSession,
                                    bool portalPresent) {
    if (forced) {
        return *forced;
    }
    // On Wayland without a portal, X11 is still chosen, and it then sees only XWayland windows.
    return waylandSession && portalPresent ? CaptureBackend::portal : CaptureBackend::x11;
}

}  // namespace zix
