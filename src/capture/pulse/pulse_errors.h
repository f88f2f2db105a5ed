#pragma once

#include "service/error_value.h"

#include <QString>

namespace zix {

inline const QString pulseErrorDomain = QStringLiteral("PulseAudio");

enum class PulseErrorCode {
    serverUnreachable = 1,
    ownProcess = 2,
    applicationSilent = 3,  // the application has no playback stream
    noOutput = 4,
    streamRefused = 5,
    streamEnded = 6,    // the capture died after it had started
    serverStopped = 7,  // the sound server itself went away during the capture
};

ErrorValue pulseError(PulseErrorCode code);

}  // namespace zix
