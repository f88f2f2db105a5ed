/*
 * Converts catalog tracks to and from JSON objects; reading gives nothing unless the value is an
 * object whose "id", "title" and "artist" members are all strings.
 */
#include "core/catalog_track.h"

namespace zix {

std::optional<CatalogTrack> catalogTrackFromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue artist = object.value(QLatin1String("artist"));
    // A missing member reads as undefined and fails the string test just as a number or null does,
    // while an empty string still passes.
    if (!id.isString() || !title.isString() || !artist.isString()) {
        return std::nullopt;
    }
    return CatalogTrack{id.toString(), title.toString(), artist.toString()};
}

QJsonObject toJson(const CatalogTrack& track) {
    return QJsonObject{{QLatin1String("id"), track.id},
                       {QLatin1String("title"), track.title},
                       {QLatin1String("artist"), track.artist}};
}

}  // namespace zix
