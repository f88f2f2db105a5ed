#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zix {

enum class FractionalSeconds { absent, required };

// An RFC 3339 internet date-time: date, "T", hours, minutes, seconds, fractional seconds
// exactly when `fraction` requires them, then "Z" or a ±hh:mm offset. The shape is checked
// explicitly; Qt's own ISO parser accepts dates without a time or a zone. Fractions finer
// than a millisecond are cut. Gives the instant in UTC, or nothing.
std::optional<QDateTime> parseInternetDateTime(const QString& text, FractionalSeconds fraction);

// The expiry rule of pairing files: first the text with every ".000" removed, without
// fractional seconds; then the text as given, with fractional seconds.
std::optional<QDateTime> parseExpiry(const QString& text);

}  // namespace zix
