/*
 * Checks a date-time text against a fixed RFC 3339 pattern before building any Qt value, then
 * applies the zone offset to give a UTC instant. parseExpiry calls the strict parser twice: first
 * without fractional seconds after removing ".000", then with them on the text as given.
 */
#include "service/internet_date_time.h"

#include <QRegularExpression>

namespace zix {

namespace {

// The pattern is compiled once, on the first call, and shared by every later call.
const QRegularExpression& dateTimeShape() {
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
            QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt]([0-9]{2}):([0-9]{2}):([0-9]{2})"
                           "(?:\\.([0-9]+))?"
                           "(?:([Zz])|([+-])([0-9]{2}):([0-9]{2}))")));
    return shape;
}

}  // namespace

std::optional<QDateTime> parseInternetDateTime(const QString& text, FractionalSeconds fraction) {
    const QRegularExpressionMatch match = dateTimeShape().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString fractionDigits = match.captured(7);
    // The fraction must be present exactly when required: digits with `absent`, or none with
    // `required`, give nothing.
    if (fractionDigits.isEmpty() != (fraction == FractionalSeconds::absent)) {
        return std::nullopt;
    }
    const auto number = [&match](int group) { return match.captured(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    // Only the first three digits count, padded on the right: ".5" gives 500 ms and ".123456"
    // gives 123 ms.
    const int milliseconds = fractionDigits.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }

    int offsetSeconds = 0;
    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        // The pattern allows any two digits, so offsets such as "+24:00" or "+05:60" are refused
        // here.
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == u"-" ? -1 : 1);
    }
    const QDateTime local(date, time, Qt::UTC);
    if (!local.isValid()) {
        return std::nullopt;
    }
    // The offset is subtracted, so 12:00 at +02:00 (offsetSeconds 7200) gives 10:00 UTC.
    return local.addSecs(-offsetSeconds);
}

std::optional<QDateTime> parseExpiry(const QString& text) {
    QString whole = text;
    whole.remove(QStringLiteral(".000"));
    if (std::optional<QDateTime> instant =
                parseInternetDateTime(whole, FractionalSeconds::absent)) {
        return instant;
    }
    return parseInternetDateTime(text, FractionalSeconds::required);
}

}  // namespace zix
