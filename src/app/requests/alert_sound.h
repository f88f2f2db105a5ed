#pragma once

namespace zix {

// The freedesktop sound theme's event for a newly arrived message.
inline constexpr const char* newRequestSoundEvent = "message-new-instant";

// Plays the alert for newly arrived guest requests through the desktop's sound theme.
// Best effort: without a theme, a sound server or an output it plays nothing. Returns
// whether playback was started. Main thread only.
bool playNewRequestAlert();

}  // namespace zix
