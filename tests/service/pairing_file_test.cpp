/*
 * Tests readPairingFile against files written into a per-fixture temporary directory. A
 * well-formed JSON pairing must yield every field, and each rule on size, JSON shape, member
 * types, version, token form, address, expiry parsing and expiry versus now must be enforced.
 * Every test reads through the fixture's read overloads, which write the bytes to a fresh numbered
 * file and pass the fixed clock `now`, so no result depends on the real time. Refusals go through
 * expectRefused, which also checks that no error description quotes the token. The last tests
 * cover a named pipe that could block a reader, and the masking of the token when a Pairing is
 * printed.
 */
#include "service/pairing_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zix {
namespace {

// Exactly 64 lower-case hex digits, the form the token rule accepts; expectRefused searches every
// error description for this exact string.
const QString token =
        QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// Fixed clock passed to every read; validPairing's expiresAt is one day after it, so the base
// fixture is never expired.
const QDateTime now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);

// Baseline that every case starts from, with each member in the JSON type the reader needs;
// eventName holds non-ASCII text so the field comparison also checks that it is decoded unchanged.
QJsonObject validPairing() {
    return {
            {QStringLiteral("version"), 1},
            {QStringLiteral("appUrl"), QStringLiteral("https://events.example.org/live-sidekar")},
            {QStringLiteral("eventId"), QStringLiteral("evt_42")},
            {QStringLiteral("eventName"), QStringLiteral("Soirée « Rooftop » · été")},
            {QStringLiteral("token"), token},
            {QStringLiteral("expiresAt"), QStringLiteral("2030-06-02T12:00:00Z")},
    };
}

// Takes the object by value so each case edits its own copy and validPairing stays untouched;
// insert replaces an existing key, so naming an existing key swaps its value.
QJsonObject with(QJsonObject object, const char* key, const QJsonValue& value) {
    object.insert(QLatin1String(key), value);
    return object;
}

class PairingFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        // count_ gives every call a distinct file name, so several reads in one test never
        // overwrite an earlier file.
        const QString path = dir_.filePath(QStringLiteral("pairing-%1.zixbridge").arg(count_++));
        QFile file(path);
        // ASSERT macros cannot be used in a function that returns a value, so a failed open is
        // only recorded and the test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    Result<Pairing> read(const QByteArray& bytes) { return readPairingFile(write(bytes), now); }
    // Indented toJson output, so these files are larger than the compact text used in the size
    // test.
    Result<Pairing> read(const QJsonObject& object) { return read(QJsonDocument(object).toJson()); }

    // Shared check for every refusal: the Zadoze domain, the expected code, a non-empty
    // description, and no trace of the token; `what` labels the failing case.
    static void expectRefused(const Result<Pairing>& result, int code, const std::string& what) {
        // ASSERT returns from this helper only, so error() is never read on a successful result,
        // while the calling test carries on.
        ASSERT_FALSE(result.ok()) << what;
        EXPECT_EQ(result.error().domain, u"Zadoze") << what;
        EXPECT_EQ(result.error().code, code) << what;
        EXPECT_FALSE(result.error().description.isEmpty()) << what;
        EXPECT_FALSE(result.error().description.contains(token)) << what;
    }

    // Removed with its contents when the fixture is destroyed, so each test starts with an empty
    // directory.
    QTemporaryDir dir_;
    int count_ = 0;
};

TEST_F(PairingFileTest, ValidFileGivesEveryField) {
    const Result<Pairing> result = read(validPairing());
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    // Fields in Pairing's member order, with expiresAt parsed to a UTC instant.
    const Pairing expected{1,
                           QUrl(QStringLiteral("https://events.example.org/live-sidekar")),
                           QStringLiteral("evt_42"),
                           QStringLiteral("Soirée « Rooftop » · été"),
                           token,
                           QDateTime(QDate(2030, 6, 2), QTime(12, 0), Qt::UTC)};
    EXPECT_EQ(result.value(), expected);
}

TEST_F(PairingFileTest, SizeLimitIsTwentyThousandBytes) {
    // The compact text is well under the limit, and trailing spaces after it still leave valid
    // JSON, so only the size can decide.
    QByteArray json = QJsonDocument(validPairing()).toJson(QJsonDocument::Compact);
    QByteArray atLimit = json;
    atLimit.append(QByteArray(pairingFileLimit - json.size(), ' '));
    ASSERT_EQ(atLimit.size(), 20000);
    // A file of exactly 20000 bytes is refused, so the limit is exclusive.
    expectRefused(read(atLimit), pairingFileTooLarge, "20000 bytes");

    // Dropping one trailing space gives 19999 bytes of still valid JSON, which must be accepted.
    const QByteArray justUnder = atLimit.chopped(1);
    const Result<Pairing> read19999 = read(justUnder);
    EXPECT_TRUE(read19999.ok()) << "19999 bytes";

    // One mebibyte of spaces is also invalid JSON, yet it must be refused with the size code, so
    // size is checked before content.
    expectRefused(read(QByteArray(1 << 20, ' ')), pairingFileTooLarge, "one mebibyte");
}

TEST_F(PairingFileTest, UnreadableOrNonObjectFilesAreRefused) {
    // A missing path and a directory both give pairingContentRefused rather than a code of their
    // own.
    expectRefused(readPairingFile(dir_.filePath(QStringLiteral("absent.zixbridge")), now),
                  pairingContentRefused, "missing file");
    expectRefused(readPairingFile(dir_.path(), now), pairingContentRefused, "a directory");
    // Empty text, non-JSON, an array, a bare string and an unterminated object: only a complete
    // top-level object passes.
    for (const char* content : {"", "not json", "[1, 2]", "\"text\"", "{\"version\": 1"}) {
        expectRefused(read(QByteArray(content)), pairingContentRefused, content);
    }
}

TEST_F(PairingFileTest, EveryMemberIsRequiredWithItsJsonType) {
    // For each of the six members, both removing it and setting it to null refuse the file, so
    // null never counts as present.
    for (const char* key : {"version", "appUrl", "eventId", "eventName", "token", "expiresAt"}) {
        QJsonObject missing = validPairing();
        missing.remove(QLatin1String(key));
        expectRefused(read(missing), pairingContentRefused, std::string("without ") + key);
        expectRefused(read(with(validPairing(), key, QJsonValue::Null)), pairingContentRefused,
                      std::string("null ") + key);
    }
    // A number where text is expected is refused; a numeric expiresAt is not converted into a
    // time.
    expectRefused(read(with(validPairing(), "eventId", 42)), pairingContentRefused,
                  "numeric eventId");
    expectRefused(read(with(validPairing(), "expiresAt", 1906632000000.0)), pairingContentRefused,
                  "numeric expiresAt");

    // An empty eventName is allowed, unlike an empty token or an empty address.
    EXPECT_TRUE(read(with(validPairing(), "eventName", QString())).ok()) << "empty eventName";
    // Unknown members, even nested objects, are ignored.
    EXPECT_TRUE(read(with(validPairing(), "extra", QJsonObject{{"a", 1}})).ok()) << "extra key";
}

TEST_F(PairingFileTest, VersionMustBeTheNumberOne) {
    // Only the JSON number 1 passes; the text "1", true and 1.5 are refused even though each could
    // be converted to one.
    const std::pair<QJsonValue, bool> cases[] = {
            {1, true},     {2, false},   {0, false}, {QStringLiteral("1"), false},
            {true, false}, {1.5, false},
    };
    for (const auto& [version, accepted] : cases) {
        const Result<Pairing> result = read(with(validPairing(), "version", version));
        // The case value is wrapped in a small object so the failure message shows its JSON form
        // and therefore its type.
        const std::string what = QJsonDocument(QJsonObject{{"v", version}}).toJson().toStdString();
        if (accepted) {
            EXPECT_TRUE(result.ok()) << what;
        } else {
            expectRefused(result, pairingContentRefused, what);
        }
    }
    // JSON has one number type: 1.0 is the number one.
    QByteArray text = QJsonDocument(validPairing()).toJson(QJsonDocument::Compact);
    // The document would write the number one as 1, so the text is edited by hand, and the next
    // line confirms that the edit took place.
    text.replace("\"version\":1", "\"version\":1.0");
    ASSERT_TRUE(text.contains("1.0"));
    EXPECT_TRUE(read(text).ok());
}

TEST_F(PairingFileTest, TokenIsSixtyFourLowerCaseHexDigits) {
    // Near misses of a valid token: 63 and 65 characters, one upper-case or non-hex digit, a
    // trailing newline, a leading space, and empty text. None is trimmed or case-folded.
    const QString cases[] = {
            token.left(63),
            token + QStringLiteral("a"),
            token.left(63) + QStringLiteral("A"),
            token.left(63) + QStringLiteral("g"),
            token + QStringLiteral("\n"),
            QStringLiteral(" ") + token.left(63),
            QString(),
    };
    for (const QString& bad : cases) {
        expectRefused(read(with(validPairing(), "token", bad)), pairingContentRefused,
                      "token of " + std::to_string(bad.size()) + " characters");
    }
    // 64 copies of f pass, so the rule checks the form only and does not match against a known
    // value.
    EXPECT_TRUE(read(with(validPairing(), "token", QString(64, QLatin1Char('f')))).ok());
}

TEST_F(PairingFileTest, EventAddressRules) {
    const std::pair<const char*, bool> cases[] = {
            {"https://events.example.org/live-sidekar", true},
            {"https://events.example.org:8443/live-sidekar?event=evt_42&x=1", true},
            {"http://127.0.0.1:8787/live-sidekar", true},
            {"http://localhost/live-sidekar", true},
            {"http://localhost:3000/live-sidekar?e=1", true},
            {"HTTPS://Events.Example.org/live-sidekar", true},  // QUrl lowercases both
            {"http://[::1]:8787/live-sidekar", false},
            {"http://events.example.org/live-sidekar", false},
            {"http://127.0.0.2/live-sidekar", false},
            {"ftp://events.example.org/live-sidekar", false},
            {"https://events.example.org/live-sidekar/", false},
            {"https://events.example.org/Live-Sidekar", false},
            {"https://events.example.org/", false},
            {"https://events.example.org/live-sidekar#top", false},
            {"https://events.example.org/live-sidekar#", false},
            {"https://dj@events.example.org/live-sidekar", false},
            {"https://:secret@events.example.org/live-sidekar", false},
            {"https://@events.example.org/live-sidekar", false},
            {"https:///live-sidekar", false},
            {"/live-sidekar", false},
            {"https://events example.org/live-sidekar", false},
            {"", false},
    };
    for (const auto& [address, accepted] : cases) {
        const Result<Pairing> result =
                read(with(validPairing(), "appUrl", QString::fromUtf8(address)));
        if (accepted) {
            // error() is read only when the result failed.
            EXPECT_TRUE(result.ok())
                    << address << ": " << (result ? "" : result.error().description.toStdString());
        } else {
            expectRefused(result, pairingContentRefused, address);
        }
    }

    const Result<Pairing> withQuery = read(
            with(validPairing(), "appUrl",
                 QStringLiteral("https://events.example.org:8443/live-sidekar?event=evt_42&x=1")));
    ASSERT_TRUE(withQuery.ok());
    // The query and the port are kept in the returned URL.
    EXPECT_EQ(withQuery.value().appUrl.query(), u"event=evt_42&x=1");
    EXPECT_EQ(withQuery.value().appUrl.port(), 8443);
}

TEST_F(PairingFileTest, ExpiryParseVariants) {
    // Builds an instant on 2031-01-02 UTC, so each case states only the time of day.
    const auto utc = [](int hour, int minute, int second, int ms) {
        return QDateTime(QDate(2031, 1, 2), QTime(hour, minute, second, ms), Qt::UTC);
    };
    // Offsets are converted to UTC, so 03:04:05+01:00 is 02:04:05Z and 03:04:05-05:30 is
    // 08:34:05Z. Digits beyond milliseconds are cut off (.123456789 gives 123 ms, .0001 gives 0),
    // a single digit .5 gives 500 ms, and lower-case t and z are accepted.
    const std::pair<const char*, QDateTime> accepted[] = {
            {"2031-01-02T03:04:05Z", utc(3, 4, 5, 0)},
            {"2031-01-02T03:04:05.000Z", utc(3, 4, 5, 0)},
            {"2031-01-02T03:04:05.000+01:00", utc(2, 4, 5, 0)},
            {"2031-01-02T03:04:05.250Z", utc(3, 4, 5, 250)},
            {"2031-01-02T03:04:05.5+02:00", utc(1, 4, 5, 500)},
            {"2031-01-02T03:04:05-05:30", utc(8, 34, 5, 0)},
            {"2031-01-02T03:04:05.123456789Z", utc(3, 4, 5, 123)},
            {"2031-01-02T03:04:05.0001Z", utc(3, 4, 5, 0)},
            {"2031-01-02t03:04:05z", utc(3, 4, 5, 0)},
            // Every ".000" goes before the first parse, even a repeated one.
            {"2031-01-02T03:04:05.000.000Z", utc(3, 4, 5, 0)},
    };
    for (const auto& [text, instant] : accepted) {
        const Result<Pairing> result =
                read(with(validPairing(), "expiresAt", QString::fromUtf8(text)));
        ASSERT_TRUE(result.ok()) << text << ": " << result.error().description.toStdString();
        EXPECT_EQ(result.value().expiresAt, instant) << text;
    }
    // Refused: a missing time, seconds or offset; a space separator; the form without dashes; an
    // out-of-range month, day, hour, minute or offset; an offset without colon or minutes; a bare
    // dot; a second fraction after a non-zero one; a trailing space; words; and empty text.
    for (const char* text :
         {"2031-01-02", "2031-01-02T03:04:05", "2031-01-02T03:04:05.250", "2031-01-02T03:04Z",
          "2031-01-02 03:04:05Z", "20310102T030405Z", "2031-13-02T03:04:05Z",
          "2031-02-30T03:04:05Z", "2031-01-02T24:00:00Z", "2031-01-02T03:60:00Z",
          "2031-01-02T03:04:05+0100", "2031-01-02T03:04:05+01", "2031-01-02T03:04:05+24:00",
          "2031-01-02T03:04:05.Z", "2031-01-02T03:04:05.250.000Z", "2031-01-02T03:04:05Z ",
          "tomorrow", ""}) {
        expectRefused(read(with(validPairing(), "expiresAt", QString::fromUtf8(text))),
                      pairingContentRefused, text);
    }
}

TEST_F(PairingFileTest, ExpiryMustBeStrictlyLaterThanNow) {
    // now is 2030-06-01T12:00:00Z. The same instant in any spelling, including 14:00+02:00, is
    // refused, and one millisecond later is enough to pass.
    const std::pair<const char*, bool> cases[] = {
            {"2030-06-01T11:59:59Z", false},     {"2030-06-01T12:00:00Z", false},
            {"2030-06-01T12:00:00.000Z", false}, {"2030-06-01T14:00:00+02:00", false},
            {"2030-06-01T12:00:00.001Z", true},  {"2030-06-01T12:00:01Z", true},
    };
    for (const auto& [text, accepted] : cases) {
        const Result<Pairing> result =
                read(with(validPairing(), "expiresAt", QString::fromUtf8(text)));
        if (accepted) {
            EXPECT_TRUE(result.ok()) << text;
        } else {
            expectRefused(result, pairingContentRefused, text);
        }
    }
}

TEST_F(PairingFileTest, SpecialFilesAreRefusedWithoutBlocking) {
    const QString fifo = dir_.filePath(QStringLiteral("pipe.zixbridge"));
    const QByteArray encodedFifo = QFile::encodeName(fifo);
    // Opening a named pipe for reading waits until a writer appears, so the reader must not wait
    // on it; this file stands in for a user choosing such a pipe.
    ASSERT_EQ(mkfifo(encodedFifo.constData(), 0600), 0);
    // Runs on another thread so a blocked open cannot hang the test thread; fifo is captured by
    // reference and outlives the future.
    auto reading = std::async(std::launch::async, [&fifo] { return readPairingFile(fifo, now); });
    // Whether the reader finished is recorded before any writer is opened, so a reader released by
    // the loop below still fails the test.
    const bool finished = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (reading.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        // Release a reader stuck in open() so the test can end and report.
        const int writer = ::open(encodedFifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    EXPECT_TRUE(finished) << "choosing a FIFO blocked until something wrote to it";
    expectRefused(reading.get(), pairingContentRefused, "FIFO");
    expectRefused(readPairingFile(dir_.path(), now), pairingContentRefused, "folder");
    expectRefused(readPairingFile(dir_.filePath(QStringLiteral("absent.zixbridge")), now),
                  pairingContentRefused, "missing file");
}

TEST_F(PairingFileTest, PrintingAPairingMasksTheToken) {
    const Result<Pairing> result = read(validPairing());
    ASSERT_TRUE(result.ok());
    QString logged;
    QDebug(&logged) << result.value();
    // Both the QDebug stream and the gtest PrintTo printer must leave out the token while still
    // showing other fields such as the event id.
    EXPECT_FALSE(logged.contains(token));
    EXPECT_TRUE(logged.contains(u"evt_42"));

    std::ostringstream printed;
    PrintTo(result.value(), &printed);
    EXPECT_EQ(printed.str().find(token.toStdString()), std::string::npos);
    EXPECT_NE(printed.str().find("evt_42"), std::string::npos);
}

}  // namespace
}  // namespace zix
