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

// Portal tokens are short identifiers (UUIDs on GNOME): letters, digits, '-' and '_'.
bool isRestoreToken(const QString& text);

}  // namespace zix
