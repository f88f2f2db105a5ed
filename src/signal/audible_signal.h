#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zix {

// The exact event, catalog, DJ window, process and deck count a signal speaks for.
struct AudibleScope {
    QString source;  // DJSoftware raw value
    QString eventId;
    QString catalogKey;
    QString windowId;  // decimal window number
    qint32 processId = 0;
    QString applicationId;
    QString processStarted;  // launch time, decimal milliseconds since 1970
    int deckCount = 0;

    friend bool operator==(const AudibleScope&, const AudibleScope&) = default;

    // Every member required with its JSON type; integers must be whole numbers in range.
    static std::optional<AudibleScope> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// The adapter's statement of which deck is heard.
struct AudibleSignal {
    static constexpr qsizetype maximumBytes = 16384;

    int version = 1;
    AudibleScope scope;
    std::optional<int> audibleDeck;  // null or missing: none
    qint64 observedAt = 0;           // milliseconds since 1970

    friend bool operator==(const AudibleSignal&, const AudibleSignal&) = default;

    // The audible deck when the signal is version 1, scoped exactly to `expected` (a sane
    // scope), observed at most 6000 ms before or 2000 ms after `now`, and names a deck.
    std::optional<int> validatedDeck(const AudibleScope& expected, qint64 now) const;

    // `version`, `scope` and `observedAt` required, `audibleDeck` integer, null or missing,
    // other members ignored. Malformed or truncated data gives nothing.
    static std::optional<AudibleSignal> decode(const QByteArray& data);
    // Members in the order version, scope, audibleDeck (null when none), observedAt.
    QByteArray encode() const;

    // A candidate file's bytes: a ".zixlive" name (any letter case), at most maximumBytes,
    // a decodable signal, then validatedDeck.
    static std::optional<int> read(const QByteArray& data, const QString& filename,
                                   const AudibleScope& scope, qint64 now);
};

// The extension of the last path component, lower-cased ("" when it has no full stop).
QString lowerCaseExtension(const QString& filename);

}  // namespace zix
