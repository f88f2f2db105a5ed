#pragma once

#include "service/error_value.h"

#include <QString>

namespace zix {

inline const QString audioErrorDomain = QStringLiteral("ZIXAudio");

// No screen to run the sound check on (code 1).
ErrorValue noAudioDisplayError();
// The chosen DJ application is no longer running (code 2).
ErrorValue audioApplicationGoneError();

}  // namespace zix
