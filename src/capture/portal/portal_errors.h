#pragma once

#include "service/error_value.h"

#include <QDBusError>
#include <QString>

namespace zix {

inline const QString portalErrorDomain = QStringLiteral("ScreenCast");

enum class PortalError {
    noPortal = 1,         // no ScreenCast portal on the session bus
    refused = 2,          // the desktop ended the request without a window (permission refused)
    noStream = 3,         // the portal started without any stream
    pipewireFailed = 4,   // the PipeWire connection or stream could not be set up
    noFrame = 5,          // the window sent no image in time
    windowNotShared = 6,  // the window asked for is not (or no longer) the shared one
    captureFailed = 7,
    cancelled = 8,     // the DJ closed the desktop's chooser
    portalFailed = 9,  // the portal answered a call with an error
};

// The failure in French for the DJ, with a detail of ours in brackets.
ErrorValue portalError(PortalError code, const QString& detail = {});

// A call the portal did not answer, as the DJ is told it: a missing portal, a refusal or a
// failure. The bus's own message (in English) stays out of the text.
ErrorValue portalCallError(const QDBusError& error);

}  // namespace zix
