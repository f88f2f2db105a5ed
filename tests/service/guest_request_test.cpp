/*
 * Tests the decoding of the inbox payload, the failure body and the status-change body as pure
 * functions on bytes, with no network. requestJson builds one complete, well-typed request object,
 * and payload wraps a list of them under an event id. Each test starts from a valid body and
 * breaks exactly one thing. A decode yields either the whole list or an error in the JSON domain.
 * The tests check that one bad entry refuses the whole list, and that the error code separates
 * unparseable bytes from parseable JSON of the wrong shape.
 */
#include "service/guest_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zix {
namespace {

// All eight keys the decoder requires are present with the right JSON type; message is an empty
// text rather than absent, so removing it later is a distinct case.
QJsonObject requestJson(const QString& id, const QString& status, qint64 supportCount) {
    return {
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), QStringLiteral("Strobe")},
            {QStringLiteral("artist"), QStringLiteral("deadmau5")},
            {QStringLiteral("guestName"), QStringLiteral("Léa")},
            {QStringLiteral("status"), status},
            {QStringLiteral("createdAt"), QStringLiteral("2030-06-01T21:14:03.120Z")},
            {QStringLiteral("message"), QString()},
            {QStringLiteral("supportCount"), supportCount},
    };
}

// toJson uses the indented format, which writes a space after each colon;
// SupportCountIsAnIntegralJsonNumber relies on that exact spelling when it edits the bytes.
QByteArray payload(const QJsonArray& requests) {
    return QJsonDocument(QJsonObject{{QStringLiteral("eventId"), QStringLiteral("evt_42")},
                                     {QStringLiteral("requests"), requests}})
            .toJson();
}

TEST(InboxPayload, DecodesRequestsInTheServiceOrder) {
    QJsonObject second = requestJson(QStringLiteral("r2"), QStringLiteral("queued"), 0);
    // An unknown key on an entry is ignored rather than refused.
    second.insert(QStringLiteral("extra"), QStringLiteral("ignored"));
    const Result<InboxPayload> decoded = decodeInboxPayload(
            payload({requestJson(QStringLiteral("r9"), QStringLiteral("new"), 3), second}));
    ASSERT_TRUE(decoded.ok()) << decoded.error().description.toStdString();
    EXPECT_EQ(decoded.value().eventId, u"evt_42");
    // The expected order is r9 then r2, as sent, so the decoder must keep the service's order and
    // not sort by id or status.
    const std::vector<SidekarGuestRequest> expected = {
            {"r9", "Strobe", "deadmau5", "Léa", "new", "2030-06-01T21:14:03.120Z", "", 3},
            {"r2", "Strobe", "deadmau5", "Léa", "queued", "2030-06-01T21:14:03.120Z", "", 0},
    };
    EXPECT_EQ(decoded.value().requests, expected);

    // An empty requests array is a valid payload that yields an empty list, not an error.
    const Result<InboxPayload> empty = decodeInboxPayload(payload({}));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().requests.empty());
}

TEST(InboxPayload, OneBadRequestRefusesTheWholeList) {
    const QJsonObject good = requestJson(QStringLiteral("r1"), QStringLiteral("new"), 1);
    // For each required key, only the second entry lacks it while the first stays valid, so a good
    // first entry must not save the list.
    for (const char* key :
         {"id", "title", "artist", "guestName", "status", "createdAt", "message", "supportCount"}) {
        QJsonObject missing = requestJson(QStringLiteral("r2"), QStringLiteral("new"), 1);
        missing.remove(QLatin1String(key));
        const Result<InboxPayload> decoded = decodeInboxPayload(payload({good, missing}));
        ASSERT_FALSE(decoded.ok()) << "without " << key;
        EXPECT_EQ(decoded.error().domain, u"JSON");
        EXPECT_EQ(decoded.error().code, jsonUnexpectedShape);
        // The description names the failing entry by index and key: removing title from the second
        // entry must give text containing requests[1].title.
        EXPECT_TRUE(decoded.error().description.contains(QStringLiteral("requests[1].") +
                                                         QLatin1String(key)))
                << decoded.error().description.toStdString();
    }
    // Each pair puts a wrong JSON type under one key: a count given as text, a fraction, null or a
    // boolean, and text fields given as a number, null, an array or an object.
    const std::pair<const char*, QJsonValue> mistyped[] = {
            {"supportCount", QStringLiteral("3")},
            {"supportCount", 2.5},
            {"supportCount", QJsonValue::Null},
            {"supportCount", true},
            {"title", 5},
            {"status", QJsonValue::Null},
            {"message", QJsonArray{}},
            {"id", QJsonObject{}},
    };
    for (const auto& [key, value] : mistyped) {
        // insert replaces the existing value, so bad keeps every key and differs only in type;
        // here the bad entry comes first, so position does not matter.
        QJsonObject bad = good;
        bad.insert(QLatin1String(key), value);
        const Result<InboxPayload> decoded = decodeInboxPayload(payload({bad, good}));
        ASSERT_FALSE(decoded.ok()) << key;
        EXPECT_EQ(decoded.error().code, jsonUnexpectedShape) << key;
    }
}

TEST(InboxPayload, BodyMustBeTheExpectedObject) {
    // Bodies that do not parse as JSON at all, including empty and truncated ones, give
    // jsonUnreadable; bodies that parse but lack the object, a text eventId or an array of objects
    // give jsonUnexpectedShape.
    const std::pair<QByteArray, int> cases[] = {
            {"", jsonUnreadable},
            {"<html>Bad gateway</html>", jsonUnreadable},
            {R"({"eventId": "e", "requests": [)", jsonUnreadable},
            {R"([])", jsonUnexpectedShape},
            {R"({"requests": []})", jsonUnexpectedShape},
            {R"({"eventId": 7, "requests": []})", jsonUnexpectedShape},
            {R"({"eventId": "e"})", jsonUnexpectedShape},
            {R"({"eventId": "e", "requests": {}})", jsonUnexpectedShape},
            {R"({"eventId": "e", "requests": ["r1"]})", jsonUnexpectedShape},
    };
    for (const auto& [body, code] : cases) {
        const Result<InboxPayload> decoded = decodeInboxPayload(body);
        ASSERT_FALSE(decoded.ok()) << body.toStdString();
        EXPECT_EQ(decoded.error().domain, u"JSON");
        EXPECT_EQ(decoded.error().code, code) << body.toStdString();
        // Every failure carries a non-empty description, whatever its code.
        EXPECT_FALSE(decoded.error().description.isEmpty());
    }
}

TEST(InboxPayload, SupportCountIsAnIntegralJsonNumber) {
    // JSON has one number type: 4.0 is the number four; a fraction is not a count.
    QByteArray body = payload({requestJson(QStringLiteral("r1"), QStringLiteral("new"), 4)});
    // Rewriting the serialised bytes is how the literal 4.0 gets into the body.
    body.replace("\"supportCount\": 4", "\"supportCount\": 4.0");
    // Guards against a silent no-op: if the replace found nothing, the test would pass without
    // ever sending 4.0.
    ASSERT_TRUE(body.contains("4.0"));
    const Result<InboxPayload> decoded = decodeInboxPayload(body);
    ASSERT_TRUE(decoded.ok());
    // 4.0 decodes as the count 4, while 2.5 among the mistyped cases above is refused.
    EXPECT_EQ(decoded.value().requests.at(0).supportCount, 4);
}

// decodeInboxFailure gives an empty optional, not an error, for anything but an object whose error
// key holds text: an empty body, HTML, a numeric error, another key or an array.
TEST(InboxFailureBody, OnlyAnObjectWithATextErrorCounts) {
    EXPECT_EQ(decodeInboxFailure(R"({"error": "Jeton refusé."})")->error, u"Jeton refusé.");
    for (const char* body :
         {"", "<html></html>", R"({"error": 42})", R"({"message": "x"})", R"(["error"])"}) {
        EXPECT_FALSE(decodeInboxFailure(body).has_value()) << body;
    }
}

TEST(StatusChange, BodyHasExactlyIdStatusAndExpectedStatus) {
    SidekarGuestRequest request;
    request.id = QStringLiteral("r9");
    request.status = QStringLiteral("new");
    // The request's current status, new, goes out as expectedStatus, and the target passed in goes
    // out as status.
    const QJsonDocument body =
            QJsonDocument::fromJson(statusChangeBody(request, QStringLiteral("accepted")));
    const QJsonObject expected{{QStringLiteral("id"), QStringLiteral("r9")},
                               {QStringLiteral("status"), QStringLiteral("accepted")},
                               {QStringLiteral("expectedStatus"), QStringLiteral("new")}};
    // QJsonObject equality compares every key, so any extra field, such as title, would fail the
    // test.
    EXPECT_EQ(body.object(), expected);
}

}  // namespace
}  // namespace zix
