/*
 * Reads and checks the JSON statement an adapter writes about which deck is audible. decode checks
 * only shape and JSON types. validatedDeck applies the rules that need context: the expected
 * scope, a deck count of 1 to 4, string lengths, a known source, freshness against `now` and a
 * deck in range. read chains the name, size, decode and validation steps for bytes already loaded,
 * and encode writes a signal back in a fixed member order.
 */
#include "signal/audible_signal.h"

#include "profiles/dj_software.h"
#include "signal/user_perceived_length.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <limits>

namespace zix {

namespace {

// Freshness window used by fresh(): at most 6000 ms old, or at most 2000 ms ahead of `now`.
constexpr qint64 kMaximumAgeMs = 6000;
constexpr qint64 kMaximumLeadMs = 2000;
// Limits are in grapheme clusters as counted by userPerceivedLength, not in UTF-16 units.
constexpr int kMaximumEventIdLength = 100;
constexpr int kMaximumCatalogKeyLength = 160;

// A missing or non-string member yields nothing. An empty string is accepted here; of the string
// members, only eventId and catalogKey are later refused when empty.
std::optional<QString> stringMember(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// JSON numbers arrive as doubles; only whole numbers that fit count as integers.
std::optional<qint64> integerValue(const QJsonValue& value, qint64 minimum, qint64 maximum) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // toInteger returns its default unless the double is a whole number that fits qint64, so two
    // different defaults reveal a failure. 3.0 gives 3 and 3, while 2.5 or 1e30 gives 0 and 1 and
    // is refused.
    const qint64 low = value.toInteger(0);
    const qint64 high = value.toInteger(1);
    if (low != high || low < minimum || low > maximum) {
        return std::nullopt;
    }
    return low;
}

template <typename T>
std::optional<T> integerMember(const QJsonObject& object, QLatin1String key) {
    // The bounds come from T, so processId, read as qint32, refuses 2147483648.
    const auto value = integerValue(object.value(key), std::numeric_limits<T>::min(),
                                    std::numeric_limits<T>::max());
    if (!value) {
        return std::nullopt;
    }
    return static_cast<T>(*value);
}

bool lengthWithin(const QString& text, int maximum) {
    if (text.isEmpty()) {
        return false;
    }
    return userPerceivedLength(text) <= maximum;
}

// Negative times are refused. With now = 10000: observedAt 12000 is 2000 ms ahead and accepted,
// 12001 is not; 4000 is 6000 ms old and accepted, 3999 is not.
bool fresh(qint64 observedAt, qint64 now) {
    if (now < 0 || observedAt < 0) {
        return false;
    }
    if (observedAt > now) {
        return observedAt - now <= kMaximumLeadMs;
    }
    return now - observedAt <= kMaximumAgeMs;
}

}  // namespace

std::optional<AudibleScope> AudibleScope::fromJson(const QJsonObject& object) {
    const auto source = stringMember(object, QLatin1String("source"));
    const auto eventId = stringMember(object, QLatin1String("eventId"));
    const auto catalogKey = stringMember(object, QLatin1String("catalogKey"));
    const auto windowId = stringMember(object, QLatin1String("windowId"));
    const auto processId = integerMember<qint32>(object, QLatin1String("processId"));
    const auto applicationId = stringMember(object, QLatin1String("applicationId"));
    const auto processStarted = stringMember(object, QLatin1String("processStarted"));
    const auto deckCount = integerMember<int>(object, QLatin1String("deckCount"));
    if (!source || !eventId || !catalogKey || !windowId || !processId || !applicationId ||
        !processStarted || !deckCount) {
        return std::nullopt;
    }
    return AudibleScope{*source,    *eventId,       *catalogKey,     *windowId,
                        *processId, *applicationId, *processStarted, *deckCount};
}

QJsonObject AudibleScope::toJson() const {
    return QJsonObject{
            {QLatin1String("source"), source},
            {QLatin1String("eventId"), eventId},
            {QLatin1String("catalogKey"), catalogKey},
            {QLatin1String("windowId"), windowId},
            {QLatin1String("processId"), processId},
            {QLatin1String("applicationId"), applicationId},
            {QLatin1String("processStarted"), processStarted},
            {QLatin1String("deckCount"), deckCount},
    };
}

std::optional<int> AudibleSignal::validatedDeck(const AudibleScope& expected, qint64 now) const {
    // Scope equality compares all eight members, so another window or a restarted process (a new
    // processStarted) makes even a well-formed signal count for nothing. version is checked only
    // here; decode accepts any integer.
    if (version != 1 || !(scope == expected)) {
        return std::nullopt;
    }
    if (scope.deckCount < 1 || scope.deckCount > 4) {
        return std::nullopt;
    }
    if (!lengthWithin(scope.eventId, kMaximumEventIdLength) ||
        !lengthWithin(scope.catalogKey, kMaximumCatalogKeyLength)) {
        return std::nullopt;
    }
    if (!djSoftwareFromRaw(scope.source)) {
        return std::nullopt;
    }
    if (!fresh(observedAt, now)) {
        return std::nullopt;
    }
    // A missing or null deck gives nothing, and so does one above the count: with deckCount 2,
    // audibleDeck 3 is refused.
    if (!audibleDeck || *audibleDeck < 1 || *audibleDeck > scope.deckCount) {
        return std::nullopt;
    }
    return audibleDeck;
}

std::optional<AudibleSignal> AudibleSignal::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A parse error, truncated data included, and a top-level value that is not an object both
    // give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto version = integerMember<int>(object, QLatin1String("version"));
    const QJsonValue scopeValue = object.value(QLatin1String("scope"));
    const auto observedAt = integerMember<qint64>(object, QLatin1String("observedAt"));
    if (!version || !scopeValue.isObject() || !observedAt) {
        return std::nullopt;
    }
    const auto scope = AudibleScope::fromJson(scopeValue.toObject());
    if (!scope) {
        return std::nullopt;
    }
    std::optional<int> audibleDeck;
    const QJsonValue deckValue = object.value(QLatin1String("audibleDeck"));
    // Missing and null both mean no deck. Anything else must be a whole number that fits int, or
    // the whole signal is refused rather than just its deck dropped.
    if (!deckValue.isUndefined() && !deckValue.isNull()) {
        audibleDeck = integerMember<int>(object, QLatin1String("audibleDeck"));
        if (!audibleDeck) {
            return std::nullopt;
        }
    }
    return AudibleSignal{*version, *scope, audibleDeck, *observedAt};
}

// The nested scope still goes through QJsonDocument, so its keys come out sorted while the outer
// members keep this fixed order. An absent deck is written as null, which decode reads back as no
// deck.
QByteArray AudibleSignal::encode() const {
    // QJsonObject sorts its members, so the outer object is written by hand to keep its order.
    QByteArray bytes = "{\"version\":" + QByteArray::number(version) + ",\"scope\":" +
                       QJsonDocument(scope.toJson()).toJson(QJsonDocument::Compact) +
                       ",\"audibleDeck\":" +
                       (audibleDeck ? QByteArray::number(*audibleDeck) : QByteArray("null")) +
                       ",\"observedAt\":" + QByteArray::number(observedAt) + "}";
    return bytes;
}

std::optional<int> AudibleSignal::read(const QByteArray& data, const QString& filename,
                                       const AudibleScope& scope, qint64 now) {
    // The name and the size are refused before any JSON is parsed.
    if (lowerCaseExtension(filename) != QLatin1String("zixlive")) {
        return std::nullopt;
    }
    if (data.size() > maximumBytes) {
        return std::nullopt;
    }
    const auto signal = decode(data);
    if (!signal) {
        return std::nullopt;
    }
    return signal->validatedDeck(scope, now);
}

QString lowerCaseExtension(const QString& filename) {
    QString path = filename;
    // Trailing slashes are dropped first, so "dir/Live.ZIXLIVE/" still gives "zixlive"; only '/'
    // separates components. Without a slash, lastIndexOf gives -1 and the +1 keeps the whole name.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QString component = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // Only the last full stop counts: "a.tar.gz" gives "gz", and ".zixlive" gives "zixlive".
    if (dot < 0) {
        return {};
    }
    return component.mid(dot + 1).toLower();
}

}  // namespace zix
