#pragma once

#include "service/error_value.h"

#include <QString>

namespace zix {

// The screen the sound check runs on (on X11, the screen of the panel's display).
struct AudioDisplay {
    QString name;
};

// The first screen of the running GUI application, or the "ZIXAudio" code 1 error when
// there is none (or no GUI application runs).
Result<AudioDisplay> firstAudioDisplay();

}  // namespace zix
