#pragma once

#include "service/error_value.h"

#include <QString>

namespace zix {

inline const QString x11ErrorDomain = QStringLiteral("X11");

enum class X11Error {
    noDisplay = 1,  // no display named or it refused the connection
    connectionLost = 2,
    listingFailed = 3,
    compositeMissing = 4,
    windowNotShown = 5,  // unmapped or on another desktop
    windowClosed = 6,
    captureFailed = 7,
};

ErrorValue x11Error(X11Error code, const QString& detail = {});

}  // namespace zix
