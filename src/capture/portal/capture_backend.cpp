#include "capture/portal/capture_backend.h"

#include "capture/portal/portal_names.h"

namespace zix {

QString captureBackendName(CaptureBackend backend) {
    return backend == CaptureBackend::portal ? QStringLiteral("portal") : QStringLiteral("x11");
}

std::optional<CaptureBackend> captureBackendFromName(const QString& name) {
    for (CaptureBackend backend : {CaptureBackend::x11, CaptureBackend::portal}) {
        if (name == captureBackendName(backend)) {
            return backend;
        }
    }
    return std::nullopt;
}

bool isWaylandSession(const QProcessEnvironment& environment) {
    return environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland") ||
           !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

bool portalSharesWindows(const QDBusConnection& bus) {
    return (portal::screenCastProperty(bus, QStringLiteral("AvailableSourceTypes")) &
            portal::windowSourceType) != 0;
}

CaptureBackend chooseCaptureBackend(std::optional<CaptureBackend> forced, bool waylandSession,
                                    bool portalPresent) {
    if (forced) {
        return *forced;
    }
    return waylandSession && portalPresent ? CaptureBackend::portal : CaptureBackend::x11;
}

}  // namespace zix
