#pragma once

#include "profiles/dj_software.h"

#include <QString>

#include <optional>

class QSettings;

namespace zix {

// The ScreenCast portal hands out a new restore token at every start; the newest one of a
// software lets its next start share the same window again without the desktop's chooser.
// Tokens are kept per software in the user defaults store.

// "zix.capture.portal.restoreToken.v1." followed by the software's raw value.
QString restoreTokenKey(DJSoftware software);

// The stored token; nothing when none is stored or the stored text is not a token.
std::optional<QString> storedRestoreToken(const QSettings& settings, DJSoftware software);

// Keeps the token for the software; a text that is not a token is not stored.
void storeRestoreToken(QSettings& settings, DJSoftware software, const QString& token);

// GNOME restores a window only under the title it had when it was shared, and a DJ
// application retitles its window after the playing track. The title the window was last
// known to show is kept beside the token, per software, and written into the desktop's
// record of the window before a restore.

// "zix.capture.portal.windowTitle.v1." followed by the software's raw value.
QString windowTitleKey(DJSoftware software);
// The kept title; nothing when none is kept or the stored value is no usable title.
std::optional<QString> storedWindowTitle(const QSettings& settings, DJSoftware software);
void storeWindowTitle(QSettings& settings, DJSoftware software, const QString& title);

// Portal tokens are short identifiers (UUIDs on GNOME): letters, digits, '-' and '_'.
bool isRestoreToken(const QString& text);

}  // namespace zix
