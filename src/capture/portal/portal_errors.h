#pragma once

#include "service/error_value.h"

#include <QString>

namespace zix {

inline const QString portalErrorDomain = QStringLiteral("ScreenCast");

enum class PortalError {
    noPortal = 1,         // no ScreenCast portal on the session bus, or it refused a call
    refused = 2,          // the desktop ended the request without a window
    noStream = 3,         // the portal started without any stream
    pipewireFailed = 4,   // the PipeWire connection or stream could not be set up
    noFrame = 5,          // the window sent no image in time
    windowNotShared = 6,  // the window asked for is not (or no longer) the shared one
    captureFailed = 7,
};

ErrorValue portalError(PortalError code, const QString& detail = {});

}  // namespace zix
