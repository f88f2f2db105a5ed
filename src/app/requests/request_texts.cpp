/*
 * Turns a guest request into the French texts the panel shows. These are a status word, and a
 * one-line detail of guest, local creation time, support count, status and optional message.
 */
#include "app/requests/request_texts.h"

#include "core/display_text.h"
#include "service/internet_date_time.h"

namespace zix {

namespace {

// Three times the limit for a single outside text, since the detail line joins several fields.
constexpr qsizetype detailLineLength = 3 * shownOutsideTextLength;

}  // namespace

QString requestStatusText(const QString& status) {
    if (status == QLatin1String("new")) {
        return QStringLiteral("nouvelle");
    }
    if (status == QLatin1String("accepted")) {
        return QStringLiteral("acceptée");
    }
    if (status == QLatin1String("queued")) {
        return QStringLiteral("en attente");
    }
    if (status == QLatin1String("played")) {
        return QStringLiteral("jouée");
    }
    if (status == QLatin1String("refused")) {
        return QStringLiteral("refusée");
    }
    return status;
}

namespace {

QString localTime(const QString& createdAt) {
    // Parses without fractional seconds first, then with them required. A text that neither parse
    // accepts is shown exactly as the service sent it.
    std::optional<QDateTime> instant = parseInternetDateTime(createdAt, FractionalSeconds::absent);
    if (!instant) {
        instant = parseInternetDateTime(createdAt, FractionalSeconds::required);
    }
    return instant ? instant->toLocalTime().toString(QStringLiteral("HH:mm")) : createdAt;
}

}  // namespace

QString requestDetailLine(const SidekarGuestRequest& request) {
    QString line =
            request.guestName + QStringLiteral(" · ") + localTime(request.createdAt) +
            QStringLiteral(" · ") +
            counted(request.supportCount, QStringLiteral("soutien"), QStringLiteral("soutiens")) +
            QStringLiteral(" · ") + requestStatusText(request.status);
    // An empty message adds no trailing separator.
    if (!request.message.isEmpty()) {
        line += QStringLiteral(" · ") + request.message;
    }
    // Guests' texts are shown on one line, without bidirectional controls; the message may
    // take a few lines of the label.
    return outsideTextOnOneLine(line, detailLineLength);
}

}  // namespace zix
