#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zix {

// One entry of the event's catalog; `id` is the hosted service's identifier.
struct CatalogTrack {
    QString id;
    QString title;
    QString artist;

    friend bool operator==(const CatalogTrack&, const CatalogTrack&) = default;
};

// The JSON form: an object whose "id", "title" and "artist" are required strings;
// other members are ignored. Anything else gives nothing.
std::optional<CatalogTrack> catalogTrackFromJson(const QJsonValue& value);
QJsonObject toJson(const CatalogTrack& track);

}  // namespace zix
