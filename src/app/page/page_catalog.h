#pragma once

#include "core/catalog_matcher.h"
#include "core/catalog_track.h"
#include "core/detection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace zix {

// Limits of the catalog message, in user-perceived characters.
inline constexpr int maximumCatalogTracks = 20000;
inline constexpr int maximumEventIdLength = 100;
inline constexpr int maximumCatalogKeyLength = 160;
inline constexpr int maximumTrackIdLength = 100;
inline constexpr int maximumTitleLength = 120;
inline constexpr int maximumArtistLength = 100;
inline constexpr int maximumSentNoteLength = 240;
// Texts are also bounded in UTF-8 bytes, four per allowed character, so a character made of
// a thousand combining marks cannot make the counting slow.
inline constexpr int maximumBytesPerCharacter = 4;
// A posted body larger than this is dropped before it is parsed: a catalog of 20,000 tracks
// as real pages send it takes 1.3 to 2.2 MB.
inline constexpr qsizetype maximumPageMessageBytes = 8 * 1024 * 1024;

// The length of a text in UTF-8, without converting it.
qsizetype utf8Length(const QString& text);

// The event's catalog as the page posts it.
struct CatalogMessage {
    QString eventId;
    QString catalogKey;
    std::vector<CatalogTrack> tracks;
};

// The catalog carried by a posted body, or nothing when any rule fails: "type" is
// "catalog", the event id and catalog key are within their limits, at most 20,000 tracks
// with the three text keys, distinct ids, every text within its limits (characters and
// bytes).
std::optional<CatalogMessage> catalogMessage(const QJsonValue& body);

// A posted body decoded: its catalog and the matcher over it. Touches nothing shared, so it
// runs on any thread.
struct DecodedCatalog {
    CatalogMessage message;
    CatalogMatcher matcher;
};

// The catalog of a posted body (JSON text at most maximumPageMessageBytes long), or nothing.
std::optional<DecodedCatalog> decodeCatalogBody(const QByteArray& body);

// The first `count` user-perceived characters of a text.
QString firstCharacters(const QString& text, int count);

// What the page is told with each published result.
struct StatusFacts {
    QString source;  // the software's raw value
    int deckCount = 0;
    QString eventId;
    QString catalogKey;
    DetectionResult result;
    qint64 observedAt = 0;
    QString followKind;  // "audible", "sync-master" or "manual"
    bool audibleConfirmed = false;
    // The deck that plays is followed, whichever it is (a "manual" kind the page may name
    // as automatic following).
    bool followsPlaying = false;
};

// The twelve keys of the "zix-bridge-status" detail; absent track and deck are JSON null,
// the note is cut to 240 characters and audibleConfirmed holds only for "playing".
QJsonObject statusDetail(const StatusFacts& facts);

}  // namespace zix
