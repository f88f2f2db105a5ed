/*
 * Decodes the inbox service's JSON answers and encodes the status change body. decodeInboxPayload
 * parses the body, requires eventId and a requests array, and decodes each element with
 * guestRequest. The first bad member anywhere turns the whole answer into a JSON-domain ErrorValue
 * whose text names that member by its path. decodeInboxFailure reads the "error" text of an error
 * body and gives nothing when the body does not fit that shape.
 */
#include "service/guest_request.h"

#include "service/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zix {

namespace {

// Always code 2 of the JSON domain; the member's path is quoted inside the French guillemets.
ErrorValue unexpectedShape(const QString& member) {
    return {jsonErrorDomain, jsonUnexpectedShape,
            QStringLiteral("Réponse inattendue de ZIX RAVERER : « %1 » manque ou n’a pas le "
                           "bon type.")
                    .arg(member)};
}

// One request of the list; `path` names it in the error ("requests[3]").
Result<SidekarGuestRequest> guestRequest(const QJsonValue& value, const QString& path) {
    if (!value.isObject()) {
        return unexpectedShape(path);
    }
    const QJsonObject object = value.toObject();
    // Extends the element's path with the key, giving names such as "requests[3].title".
    const auto member = [&path](const char* key) {
        return unexpectedShape(path + QLatin1Char('.') + QLatin1String(key));
    };
    SidekarGuestRequest request;
    // The seven text members are checked in this order. The first one for which stringMember gives
    // nothing is named, and the members after it are not examined.
    const std::pair<const char*, QString*> texts[] = {
            {"id", &request.id},           {"title", &request.title},
            {"artist", &request.artist},   {"guestName", &request.guestName},
            {"status", &request.status},   {"createdAt", &request.createdAt},
            {"message", &request.message},
    };
    for (const auto& [key, field] : texts) {
        std::optional<QString> text = stringMember(object, QLatin1String(key));
        if (!text) {
            return member(key);
        }
        *field = std::move(*text);
    }
    // Read only after all texts have passed, so a request missing both a title and supportCount
    // reports the title.
    const std::optional<qint64> supportCount =
            integerMember(object, QStringLiteral("supportCount"));
    if (!supportCount) {
        return member("supportCount");
    }
    request.supportCount = *supportCount;
    return request;
}

}  // namespace

Result<InboxPayload> decodeInboxPayload(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // An empty body gets its own message. Any other parse failure reports Qt's error text and the
    // byte offset where parsing stopped.
    if (parseError.error != QJsonParseError::NoError) {
        const QString description =
                body.isEmpty() ? QStringLiteral("Réponse vide de ZIX RAVERER.")
                               : QStringLiteral(
                                         "Réponse illisible de ZIX RAVERER (JSON invalide : %1, "
                                         "octet %2).")
                                         .arg(parseError.errorString(),
                                              QString::number(parseError.offset));
        return ErrorValue{jsonErrorDomain, jsonUnreadable, description};
    }
    if (!document.isObject()) {
        return unexpectedShape(QStringLiteral("objet de la réponse"));
    }
    const QJsonObject object = document.object();

    InboxPayload payload;
    // eventId is checked before requests, so an answer missing both names eventId.
    const std::optional<QString> eventId = stringMember(object, QStringLiteral("eventId"));
    if (!eventId) {
        return unexpectedShape(QStringLiteral("eventId"));
    }
    payload.eventId = *eventId;
    const QJsonValue requests = object.value(QLatin1String("requests"));
    if (!requests.isArray()) {
        return unexpectedShape(QStringLiteral("requests"));
    }
    const QJsonArray list = requests.toArray();
    // Elements are numbered from 0, so a bad fifth element is reported as "requests[4]".
    payload.requests.reserve(list.size());
    for (qsizetype index = 0; index < list.size(); ++index) {
        Result<SidekarGuestRequest> request =
                guestRequest(list.at(index), QStringLiteral("requests[%1]").arg(index));
        if (!request) {
            return request.error();
        }
        payload.requests.push_back(std::move(request).value());
    }
    return payload;
}

// Non-JSON, a non-object or a missing or non-string "error" all give nothing. exchange then falls
// back to "Erreur HTTP" with the status code.
std::optional<InboxFailure> decodeInboxFailure(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::nullopt;
    }
    std::optional<QString> error = stringMember(document.object(), QStringLiteral("error"));
    if (!error) {
        return std::nullopt;
    }
    return InboxFailure{std::move(*error)};
}

QByteArray statusChangeBody(const SidekarGuestRequest& request, const QString& status) {
    // expectedStatus carries the status the request had when listed. Moving a request listed as
    // "new" to "accepted" sends status "accepted" with expectedStatus "new", as compact JSON.
    const QJsonObject body{
            {QStringLiteral("id"), request.id},
            {QStringLiteral("status"), status},
            {QStringLiteral("expectedStatus"), request.status},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace zix
