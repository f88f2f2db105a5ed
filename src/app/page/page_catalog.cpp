/*
 * Decodes the catalog the page posts and builds the status detail sent back to it.
 * decodeCatalogBody refuses an oversized body before parsing, parses the JSON and passes the
 * object to catalogMessage, which checks the type, the event id, the key, the track count, each
 * entry, id uniqueness and every text limit, then builds a matcher over the tracks. Any failed
 * rule refuses the whole catalog: no partial catalog is returned. statusDetail uses
 * firstCharacters to cut the note by user-perceived characters.
 */
#include "app/page/page_catalog.h"

#include "core/display_text.h"
#include "signal/user_perceived_length.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QTextBoundaryFinder>

namespace zix {

namespace {

// A non-string, empty or too long value fails. The byte bound is checked first and is cheap. With
// limit 100, up to 400 UTF-8 bytes pass it, and a text of 90 UTF-16 units then passes without any
// grapheme counting.
bool textWithin(const QJsonValue& value, int limit) {
    if (!value.isString()) {
        return false;
    }
    const QString text = value.toString();
    if (text.isEmpty() || utf8Length(text) > qsizetype(limit) * maximumBytesPerCharacter) {
        return false;
    }
    // A text has at least as many UTF-16 units as characters: most need no counting.
    return text.size() <= limit || userPerceivedLength(text) <= limit;
}

bool withinLimits(const CatalogTrack& track) {
    return textWithin(track.id, maximumTrackIdLength) &&
           textWithin(track.title, maximumTitleLength) &&
           textWithin(track.artist, maximumArtistLength);
}

}  // namespace

// Counts bytes per UTF-16 unit without converting: "a" is 1, "é" (U+00E9) is 2, "€" (U+20AC) is 3,
// and a surrogate pair is 2+2=4.
qsizetype utf8Length(const QString& text) {
    qsizetype bytes = 0;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        // A surrogate pair is four bytes, two for each half.
        bytes += code < 0x80 ? 1 : code < 0x800 || unit.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

std::optional<CatalogMessage> catalogMessage(const QJsonValue& body) {
    if (!body.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = body.toObject();
    // Comparing whole JSON values also refuses a "type" that is absent or not a string.
    if (object.value(QLatin1String("type")) != QJsonValue(QStringLiteral("catalog"))) {
        return std::nullopt;
    }
    const QJsonValue eventId = object.value(QLatin1String("eventId"));
    if (!textWithin(eventId, maximumEventIdLength)) {
        return std::nullopt;
    }
    const QJsonValue catalogKey = object.value(QLatin1String("catalogKey"));
    if (!textWithin(catalogKey, maximumCatalogKeyLength)) {
        return std::nullopt;
    }
    const QJsonValue list = object.value(QLatin1String("tracks"));
    if (!list.isArray()) {
        return std::nullopt;
    }
    const QJsonArray entries = list.toArray();
    // Checked before any entry is read, so an overlong list costs no per-track work.
    if (entries.size() > maximumCatalogTracks) {
        return std::nullopt;
    }
    CatalogMessage message{eventId.toString(), catalogKey.toString(), {}};
    message.tracks.reserve(static_cast<size_t>(entries.size()));
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject()) {
            return std::nullopt;
        }
        std::optional<CatalogTrack> track = catalogTrackFromJson(entry);
        if (!track) {
            return std::nullopt;
        }
        // Shown in the panel and the journal: no bidirectional controls. The id goes back to
        // the page as it came.
        track->title = withoutBidiControls(track->title);
        track->artist = withoutBidiControls(track->artist);
        message.tracks.push_back(std::move(*track));
    }
    // A repeated id makes the set smaller than the list, so a catalog with duplicates is refused
    // entirely.
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(message.tracks.size()));
    for (const CatalogTrack& track : message.tracks) {
        ids.insert(track.id);
    }
    if (static_cast<size_t>(ids.size()) != message.tracks.size()) {
        return std::nullopt;
    }
    // Runs after the bidirectional controls are removed, so those controls never count toward the
    // title or artist limits.
    for (const CatalogTrack& track : message.tracks) {
        if (!withinLimits(track)) {
            return std::nullopt;
        }
    }
    return message;
}

std::optional<DecodedCatalog> decodeCatalogBody(const QByteArray& body) {
    if (body.size() > maximumPageMessageBytes) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    std::optional<CatalogMessage> message = catalogMessage(document.object());
    if (!message) {
        return std::nullopt;
    }
    CatalogMatcher matcher(message->tracks);
    return DecodedCatalog{std::move(*message), std::move(matcher)};
}

// A text never has more characters than UTF-16 units, so a short text is returned as is. Otherwise
// the loop steps over grapheme boundaries. For "abc" with count 2 it stops at position 2 and
// returns "ab". A text with fewer characters than count comes back whole.
QString firstCharacters(const QString& text, int count) {
    if (text.size() <= count) {
        return text;
    }
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && boundaries.toNextBoundary() >= 0) {
        ++taken;
    }
    return taken < count ? text : text.left(boundaries.position());
}

// An absent track id or deck becomes JSON null. audibleConfirmed is sent true only with the
// "playing" status, whatever facts says.
QJsonObject statusDetail(const StatusFacts& facts) {
    const DetectionResult& result = facts.result;
    return QJsonObject{
            {QStringLiteral("source"), facts.source},
            {QStringLiteral("deckCount"), facts.deckCount},
            {QStringLiteral("eventId"), facts.eventId},
            {QStringLiteral("catalogKey"), facts.catalogKey},
            {QStringLiteral("status"), result.status},
            {QStringLiteral("trackId"),
             result.trackId ? QJsonValue(*result.trackId) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("deck"),
             result.deck ? QJsonValue(*result.deck) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("note"), firstCharacters(result.note, maximumSentNoteLength)},
            {QStringLiteral("observedAt"), facts.observedAt},
            {QStringLiteral("followKind"), facts.followKind},
            {QStringLiteral("audibleConfirmed"),
             facts.audibleConfirmed && result.status == QLatin1String("playing")},
            {QStringLiteral("followsPlaying"), facts.followsPlaying},
    };
}

}  // namespace zix
