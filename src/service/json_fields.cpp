/*
 * Strict JSON member readers: a value is returned only when its JSON type already matches, and no
 * conversion is attempted.
 */
#include "service/json_fields.h"

#include <QVariant>

namespace zix {

std::optional<QString> stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Qt keeps integral numbers as 64-bit integers and everything else as doubles.
    const QVariant number = value.toVariant();
    // A number stored as a double fails this check, so it gives nothing instead of being rounded.
    if (number.typeId() != QMetaType::LongLong) {
        return std::nullopt;
    }
    return number.toLongLong();
}

std::optional<qint64> integerMember(const QJsonObject& object, const QString& key) {
    return integerValue(object.value(key));
}

}  // namespace zix
