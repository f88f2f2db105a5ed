// The page's catalog message as the panel receives it (JSON text, parsed as the message
// channel does): an accepted catalog is the posted one, in order, within every limit, with
// no bidirectional control left in what the panel shows; and the status the panel sends back
// with one of its tracks reads back, through the script literal, as the same detail.
#include "app/page/page_catalog.h"
#include "app/page/page_scripts.h"
#include "core/display_text.h"
#include "fuzz_support.h"
#include "signal/user_perceived_length.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

using namespace zix;

bool withinLimit(const QString& text, int limit) {
    return !text.isEmpty() && utf8Length(text) <= qsizetype(limit) * maximumBytesPerCharacter &&
           userPerceivedLength(text) <= limit;
}

// What a script literal holds, read back as JSON the way the page's engine reads it.
QJsonValue readBack(const QString& literal) {
    const QJsonDocument document =
            QJsonDocument::fromJson(QStringLiteral("[%1]").arg(literal).toUtf8());
    return document.isArray() ? document.array().at(0) : QJsonValue(QJsonValue::Undefined);
}

void checkLiteral(const QJsonValue& value) {
    const QString literal = jsonLiteral(value);
    // Nothing in it can close a script element or end a line inside a string.
    FUZZ_REQUIRE(!literal.contains(QLatin1Char('<')));
    FUZZ_REQUIRE(!literal.contains(QChar(0x2028)) && !literal.contains(QChar(0x2029)));
    FUZZ_REQUIRE(readBack(literal) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    FUZZ_REQUIRE(utf8Length(QString::fromUtf8(bytes)) == QString::fromUtf8(bytes).toUtf8().size());
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue body = document.isObject()  ? QJsonValue(document.object())
                            : document.isArray() ? QJsonValue(document.array())
                                                 : QJsonValue();
    const std::optional<CatalogMessage> message = catalogMessage(body);
    if (!message) {
        return 0;
    }
    const QJsonObject object = body.toObject();
    FUZZ_REQUIRE(object.value(QLatin1String("type")).toString() == QLatin1String("catalog"));
    FUZZ_REQUIRE(message->eventId == object.value(QLatin1String("eventId")).toString());
    FUZZ_REQUIRE(message->catalogKey == object.value(QLatin1String("catalogKey")).toString());
    FUZZ_REQUIRE(withinLimit(message->eventId, maximumEventIdLength));
    FUZZ_REQUIRE(withinLimit(message->catalogKey, maximumCatalogKeyLength));
    const QJsonArray posted = object.value(QLatin1String("tracks")).toArray();
    FUZZ_REQUIRE(message->tracks.size() == static_cast<size_t>(posted.size()));
    FUZZ_REQUIRE(message->tracks.size() <= static_cast<size_t>(maximumCatalogTracks));
    QSet<QString> ids;
    for (size_t i = 0; i < message->tracks.size(); ++i) {
        const CatalogTrack& track = message->tracks[i];
        const QJsonObject entry = posted.at(static_cast<qsizetype>(i)).toObject();
        // The id goes back to the page exactly as it came; the texts lose only their controls.
        FUZZ_REQUIRE(track.id == entry.value(QLatin1String("id")).toString());
        FUZZ_REQUIRE(track.title ==
                     withoutBidiControls(entry.value(QLatin1String("title")).toString()));
        FUZZ_REQUIRE(track.artist ==
                     withoutBidiControls(entry.value(QLatin1String("artist")).toString()));
        FUZZ_REQUIRE(withoutBidiControls(track.title) == track.title);
        FUZZ_REQUIRE(withoutBidiControls(track.artist) == track.artist);
        FUZZ_REQUIRE(withinLimit(track.id, maximumTrackIdLength));
        FUZZ_REQUIRE(withinLimit(track.title, maximumTitleLength));
        FUZZ_REQUIRE(withinLimit(track.artist, maximumArtistLength));
        ids.insert(track.id);
    }
    FUZZ_REQUIRE(static_cast<size_t>(ids.size()) == message->tracks.size());

    // The status sent back for the first track, its note made of the catalog's texts.
    StatusFacts facts;
    facts.eventId = message->eventId;
    facts.catalogKey = message->catalogKey;
    facts.result.status = QStringLiteral("playing");
    if (!message->tracks.empty()) {
        const CatalogTrack& first = message->tracks.front();
        facts.result.trackId = first.id;
        facts.result.deck = 1;
        facts.result.note = first.title + QStringLiteral(" — ") + first.artist +
                            QStringLiteral(" ") + first.title;
    }
    const QJsonObject detail = statusDetail(facts);
    FUZZ_REQUIRE(detail.size() == 12);
    const QString note = detail.value(QLatin1String("note")).toString();
    FUZZ_REQUIRE(facts.result.note.left(note.size()) == note);
    FUZZ_REQUIRE(userPerceivedLength(note) <= maximumSentNoteLength);
    checkLiteral(detail);
    checkLiteral(message->eventId);
    return 0;
}
