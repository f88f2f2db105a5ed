#pragma once

#include "service/error_value.h"
#include "signal/audible_signal.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zix {

inline constexpr char kSignalTemplateFileName[] = "ZIX-RAVERER-Audio-Scope.zixlive-template.json";

// The chosen ".zixlive" file read afresh (at most one byte over the limit, so a growing or
// oversized file is refused without loading it whole) and validated against the expected
// scope at `now`. Nothing without a file, a scope, or a fresh matching signal.
std::optional<AudibleSignal> readSignalFile(const QString& path,
                                            const std::optional<AudibleScope>& scope, qint64 now);
// The same at the current wall-clock time.
std::optional<AudibleSignal> readSignalFile(const QString& path,
                                            const std::optional<AudibleScope>& scope);

// The scope for the adapter to copy: version 1, no audible deck, observedAt 0, indented with
// every object's keys sorted.
QByteArray signalTemplate(const AudibleScope& scope);

// Writes the template in one step (temporary file, then rename).
Result<void> writeSignalTemplate(const QString& path, const AudibleScope& scope);

}  // namespace zix
