#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zix {

// Strict typed reads of JSON members: a missing member or one of another JSON type gives
// nothing; nothing is converted (no number from a text, no text from a number).

std::optional<QString> stringMember(const QJsonObject& object, const QString& key);

// A JSON number with an integral value (1 and 1.0 are the same JSON number); fractions
// and values beyond 64-bit integers give nothing.
std::optional<qint64> integerValue(const QJsonValue& value);
std::optional<qint64> integerMember(const QJsonObject& object, const QString& key);

}  // namespace zix
