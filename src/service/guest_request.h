#pragma once

#include "service/error_value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zix {

// One guest music request of the event, as the inbox lists it.
struct SidekarGuestRequest {
    QString id;
    QString title;
    QString artist;
    QString guestName;
    QString status;     // "new", "accepted", "queued", "played" or "refused"
    QString createdAt;  // as the service formats it
    QString message;
    qint64 supportCount = 0;

    friend bool operator==(const SidekarGuestRequest&, const SidekarGuestRequest&) = default;
};

// Body of a list response.
struct InboxPayload {
    QString eventId;
    std::vector<SidekarGuestRequest> requests;
};

// Body of an error response: a message meant for the DJ.
struct InboxFailure {
    QString error;
};

// Errors of our JSON reading: 1 when the body is not JSON, 2 when a member is missing or
// of another type.
inline const QString jsonErrorDomain = QStringLiteral("JSON");
enum JsonErrorCode : int {
    jsonUnreadable = 1,
    jsonUnexpectedShape = 2,
};

// Strict: every member of every request must be present with its JSON type, or the whole
// payload is refused.
Result<InboxPayload> decodeInboxPayload(const QByteArray& body);
std::optional<InboxFailure> decodeInboxFailure(const QByteArray& body);

// The status change body: exactly "id", "status" and "expectedStatus" (the status the
// request had when it was listed).
QByteArray statusChangeBody(const SidekarGuestRequest& request, const QString& status);

}  // namespace zix
