// Inbox response bodies: a decoded list has only complete requests, and a status change
// body built from one reads back with the same id and statuses.
#include "fuzz_support.h"
#include "service/guest_request.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    // The raw input is used whole as the response body.
    const QByteArray body = fuzz::bytes(data, size);
    const auto payload = decodeInboxPayload(body);
    if (payload) {
        // Every decoded request is turned into a body that moves it to accepted, and that body is
        // then parsed back as JSON.
        for (const SidekarGuestRequest& request : payload.value().requests) {
            const QByteArray change = statusChangeBody(request, QStringLiteral("accepted"));
            const QJsonObject object = QJsonDocument::fromJson(change).object();
            // The body holds exactly three keys: the id, the new status, and the request's own
            // status as the expected one.
            FUZZ_REQUIRE(object.size() == 3);
            FUZZ_REQUIRE(object.value(QStringLiteral("id")).toString() == request.id);
            FUZZ_REQUIRE(object.value(QStringLiteral("status")).toString() ==
                         QLatin1String("accepted"));
            FUZZ_REQUIRE(object.value(QStringLiteral("expectedStatus")).toString() ==
                         request.status);
        }
    } else {
        // A refused body must report a JSON error of one of two codes, with a description.
        FUZZ_REQUIRE(payload.error().domain == jsonErrorDomain);
        FUZZ_REQUIRE(payload.error().code == jsonUnreadable ||
                     payload.error().code == jsonUnexpectedShape);
        FUZZ_REQUIRE(!payload.error().description.isEmpty());
    }
    // The failure reading is checked on its own. It may accept a body only when that body parses
    // as a JSON object.
    const auto failure = decodeInboxFailure(body);
    if (failure) {
        FUZZ_REQUIRE(QJsonDocument::fromJson(body).isObject());
    }
    return 0;
}
