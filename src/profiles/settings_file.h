#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <optional>

namespace zix {

// The settings file as found at start. QSettings skips what it cannot parse (a line with an
// open quote swallows the lines after it, a NUL byte the whole file) and its next write
// replaces the file with what it kept, so a damaged file is copied aside before any write.
struct SettingsFileCheck {
    bool damaged = false;
    // Where the damaged file was copied; nothing when the copy failed or nothing was damaged.
    std::optional<QString> keptCopy;
};

// Whether QSettings read less than the file holds: a format error, a NUL byte, or fewer
// entries than the file's "key=value" lines under their sections.
bool settingsFileDamaged(const QSettings& settings);

// Checks the file behind `settings` and copies a damaged one next to it, named
// "<file>.damaged-<yyyyMMdd-hhmmss>" at `now`.
SettingsFileCheck keepDamagedSettingsFile(const QSettings& settings, const QDateTime& now);

}  // namespace zix
