/*
 * Tests AudibleSignal, a versioned JSON record of which deck is audible within a scope of source,
 * event, catalog, window, application and process. The tests go through its validatedDeck, encode,
 * decode and read functions, plus the userPerceivedLength helper. Every case starts from
 * fixtureSignal and fixtureScope and changes one member, so each row's outcome isolates one rule.
 * validatedDeck gives a deck only when the scope matches, the signal is fresh for the given now
 * and the signal passes its own sanity checks, and read adds checks on file name and size before
 * decoding. The last test feeds truncated and random bytes to read to show that it never crashes
 * and never yields a deck outside 1 to 2.
 */
#include "signal/audible_signal.h"
#include "signal/user_perceived_length.h"
#include "signal_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace zix {
namespace {

using testing::fixtureScope;
using testing::fixtureSignal;

// The "same instant" row puts the fixture's observedAt at 10000, so the accepted now runs from
// 8000 to 16000 inclusive: up to 2000 ms ahead of now and 6000 ms behind it. A negative now is
// refused.
TEST(AudibleSignalTest, FreshnessWindowIsInclusive) {
    struct Row {
        const char* label;
        qint64 now;
        std::optional<int> deck;
    };
    const Row rows[] = {
            {"audible signal scope and inclusive TTL", 16000, 2},
            {"stale audible signal rejected", 16001, std::nullopt},
            {"future audible signal rejected", 7999, std::nullopt},
            {"exactly 2000 ms ahead", 8000, 2},
            {"same instant", 10000, 2},
            {"negative now", -1, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(fixtureSignal().validatedDeck(fixtureScope(), row.now), row.deck) << row.label;
    }
}

// Each row changes one scope member; any difference, including letter case or the numeric
// processId and deckCount, refuses the signal.
TEST(AudibleSignalTest, ScopeMustMatchMemberByMember) {
    struct Row {
        const char* label;
        std::function<void(AudibleScope&)> change;
    };
    const Row rows[] = {
            {"different software scope rejected",
             [](AudibleScope& s) { s.source = QStringLiteral("serato"); }},
            {"different eventId scope rejected",
             [](AudibleScope& s) { s.eventId = QStringLiteral("event-2"); }},
            {"different catalogKey scope rejected",
             [](AudibleScope& s) { s.catalogKey = QStringLiteral("revision-2"); }},
            {"different windowId scope rejected",
             [](AudibleScope& s) { s.windowId = QStringLiteral("124"); }},
            {"different applicationId scope rejected",
             [](AudibleScope& s) { s.applicationId = QStringLiteral("com.other"); }},
            {"different processStarted scope rejected",
             [](AudibleScope& s) { s.processStarted = QStringLiteral("457-start"); }},
            {"different processId", [](AudibleScope& s) { s.processId = 457; }},
            {"different deckCount", [](AudibleScope& s) { s.deckCount = 3; }},
            {"letter case counts", [](AudibleScope& s) { s.eventId = QStringLiteral("Event"); }},
    };
    for (const Row& row : rows) {
        AudibleScope expected = fixtureScope();
        row.change(expected);
        // EXPECT_FALSE on the optional result checks for nullopt.
        EXPECT_FALSE(fixtureSignal().validatedDeck(expected, 10000)) << row.label;
    }
}

// The deck must lie from 1 to deckCount, and version must be exactly 1. observedAt must not be
// negative and the source must be a known one. eventId needs 1 to 100 user-perceived characters
// and catalogKey 1 to 160, so accented letters count once, not per UTF-16 unit. A deckCount of 5
// is refused even with deck 5, while 4 with deck 4 passes.
TEST(AudibleSignalTest, SignalItselfMustBeSane) {
    struct Row {
        const char* label;
        std::function<void(AudibleSignal&)> change;
        std::optional<int> deck;
    };
    // 100 plain letters, the eventId limit; the row with 101 is refused.
    const QString hundred = QString(100, QLatin1Char('e'));
    // 100 user-perceived characters, 200 UTF-16 units: e + combining acute accent.
    const QString hundredAccented = QString::fromUtf8("e\xCC\x81").repeated(100);
    const Row rows[] = {
            {"deck 1", [](AudibleSignal& s) { s.audibleDeck = 1; }, 1},
            {"deck 0", [](AudibleSignal& s) { s.audibleDeck = 0; }, std::nullopt},
            {"negative deck", [](AudibleSignal& s) { s.audibleDeck = -1; }, std::nullopt},
            {"deck above count", [](AudibleSignal& s) { s.audibleDeck = 3; }, std::nullopt},
            {"no deck", [](AudibleSignal& s) { s.audibleDeck.reset(); }, std::nullopt},
            {"negative observedAt, 1 ms old", [](AudibleSignal& s) { s.observedAt = -1; },
             std::nullopt},
            {"version 2", [](AudibleSignal& s) { s.version = 2; }, std::nullopt},
            {"version 0", [](AudibleSignal& s) { s.version = 0; }, std::nullopt},
            {"negative observedAt", [](AudibleSignal& s) { s.observedAt = -1; }, std::nullopt},
            {"unknown source",
             [](AudibleSignal& s) { s.scope.source = QStringLiteral("Rekordbox"); }, std::nullopt},
            {"deck count 0",
             [](AudibleSignal& s) {
                 s.scope.deckCount = 0;
                 s.audibleDeck = 0;
             },
             std::nullopt},
            {"deck count 5",
             [](AudibleSignal& s) {
                 s.scope.deckCount = 5;
                 s.audibleDeck = 5;
             },
             std::nullopt},
            {"deck count 4",
             [](AudibleSignal& s) {
                 s.scope.deckCount = 4;
                 s.audibleDeck = 4;
             },
             4},
            {"empty event", [](AudibleSignal& s) { s.scope.eventId.clear(); }, std::nullopt},
            {"event of 100", [&](AudibleSignal& s) { s.scope.eventId = hundred; }, 2},
            {"event of 101",
             [&](AudibleSignal& s) { s.scope.eventId = hundred + QLatin1Char('e'); }, std::nullopt},
            {"event of 100 accented letters",
             [&](AudibleSignal& s) { s.scope.eventId = hundredAccented; }, 2},
            {"empty catalog key", [](AudibleSignal& s) { s.scope.catalogKey.clear(); },
             std::nullopt},
            {"catalog key of 160",
             [](AudibleSignal& s) { s.scope.catalogKey = QString(160, QLatin1Char('k')); }, 2},
            {"catalog key of 161",
             [](AudibleSignal& s) { s.scope.catalogKey = QString(161, QLatin1Char('k')); },
             std::nullopt},
    };
    // now is 0 for a negative observedAt so that a negative now, which is refused by its own rule,
    // is never the reason for the outcome.
    for (const Row& row : rows) {
        AudibleSignal signal = fixtureSignal();
        row.change(signal);
        // The application expects exactly what the signal claims, so only sanity decides.
        EXPECT_EQ(signal.validatedDeck(signal.scope, signal.observedAt < 0 ? 0 : 10000), row.deck)
                << row.label;
    }
}

// Counts what a reader sees as one character, not UTF-16 units or code points, and gives 0 for
// empty text.
TEST(AudibleSignalTest, UserPerceivedLength) {
    EXPECT_EQ(userPerceivedLength(QString()), 0);
    EXPECT_EQ(userPerceivedLength(QStringLiteral("event")), 5);
    EXPECT_EQ(userPerceivedLength(QString::fromUtf8("e\xCC\x81t\xC3\xA9")), 3);  // e+◌́, t, é
    EXPECT_EQ(userPerceivedLength(QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")), 1);  // 🇫🇷
    EXPECT_EQ(userPerceivedLength(QString::fromUtf8("\xF0\x9F\x8E\xA7!")), 2);  // 🎧!
}

TEST(AudibleSignalTest, EncodeKeepsMemberOrderAndRoundTrips) {
    const QByteArray bytes = fixtureSignal().encode();
    const auto at = [&](const char* key) { return bytes.indexOf(key); };
    // Index 1 puts version right after the opening brace, with no whitespace. The asserted order
    // is not alphabetical, which the key order of QJsonObject would be.
    EXPECT_EQ(at("\"version\""), 1);
    EXPECT_LT(at("\"version\""), at("\"scope\""));
    EXPECT_LT(at("\"scope\""), at("\"audibleDeck\""));
    EXPECT_LT(at("\"audibleDeck\""), at("\"observedAt\""));
    EXPECT_EQ(AudibleSignal::decode(bytes), fixtureSignal());

    AudibleSignal none = fixtureSignal();
    none.audibleDeck.reset();
    // A missing deck is written as an explicit null, and decoding it gives back the empty
    // optional.
    EXPECT_TRUE(none.encode().contains("\"audibleDeck\":null"));
    EXPECT_EQ(AudibleSignal::decode(none.encode()), none);
}

// The fixture signal as JSON with one member of its top level or of its scope replaced.
QByteArray withMember(const QString& key, const QJsonValue& value, bool inScope = false) {
    // Starts from encode's output so each row changes one member of a valid document; an Undefined
    // value removes the member instead of setting it.
    QJsonObject object = QJsonDocument::fromJson(fixtureSignal().encode()).object();
    if (inScope) {
        QJsonObject scope = object.value(QLatin1String("scope")).toObject();
        if (value.isUndefined()) {
            scope.remove(key);
        } else {
            scope.insert(key, value);
        }
        // The scope was edited as a copy, so it must be inserted back into the outer object.
        object.insert(QLatin1String("scope"), scope);
    } else if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    return QJsonDocument(object).toJson();
}

TEST(AudibleSignalTest, StrictDecoding) {
    const QJsonValue missing(QJsonValue::Undefined);
    struct Row {
        const char* label;
        QByteArray json;
        bool decodes;
    };
    // Unknown members are ignored, and only audibleDeck may be missing or null. Integers may
    // arrive as integral doubles but not as fractions, text or booleans. Numbers must fit their
    // field, with processId in 32 bits and observedAt in 64. String members must be strings, and
    // only a complete object decodes.
    const Row rows[] = {
            {"fixture", fixtureSignal().encode(), true},
            {"extra member ignored", withMember(QStringLiteral("note"), QStringLiteral("x")), true},
            {"extra scope member ignored", withMember(QStringLiteral("note"), 1, true), true},
            {"audibleDeck missing", withMember(QStringLiteral("audibleDeck"), missing), true},
            {"audibleDeck null",
             withMember(QStringLiteral("audibleDeck"), QJsonValue(QJsonValue::Null)), true},
            {"integral double accepted", withMember(QStringLiteral("audibleDeck"), 2.0), true},
            {"audibleDeck fractional", withMember(QStringLiteral("audibleDeck"), 1.5), false},
            {"audibleDeck text", withMember(QStringLiteral("audibleDeck"), QStringLiteral("2")),
             false},
            {"audibleDeck beyond int", withMember(QStringLiteral("audibleDeck"), 4294967298.0),
             false},
            {"audibleDeck bool", withMember(QStringLiteral("audibleDeck"), true), false},
            {"version missing", withMember(QStringLiteral("version"), missing), false},
            {"version text", withMember(QStringLiteral("version"), QStringLiteral("1")), false},
            {"version fractional", withMember(QStringLiteral("version"), 1.25), false},
            {"scope missing", withMember(QStringLiteral("scope"), missing), false},
            {"scope not an object", withMember(QStringLiteral("scope"), QStringLiteral("{}")),
             false},
            {"observedAt missing", withMember(QStringLiteral("observedAt"), missing), false},
            {"observedAt null",
             withMember(QStringLiteral("observedAt"), QJsonValue(QJsonValue::Null)), false},
            {"observedAt fractional", withMember(QStringLiteral("observedAt"), 10000.5), false},
            {"observedAt beyond 64 bits", withMember(QStringLiteral("observedAt"), 1e19), false},
            {"observedAt text", withMember(QStringLiteral("observedAt"), QStringLiteral("10000")),
             false},
            {"processId beyond 32 bits",
             withMember(QStringLiteral("processId"), 2147483648.0, true), false},
            {"processId lowest 32-bit",
             withMember(QStringLiteral("processId"), -2147483648.0, true), true},
            {"processId text", withMember(QStringLiteral("processId"), QStringLiteral("456"), true),
             false},
            {"windowId number", withMember(QStringLiteral("windowId"), 123, true), false},
            {"deckCount fractional", withMember(QStringLiteral("deckCount"), 2.5, true), false},
            {"source missing", withMember(QStringLiteral("source"), missing, true), false},
            {"eventId null",
             withMember(QStringLiteral("eventId"), QJsonValue(QJsonValue::Null), true), false},
            {"catalogKey missing", withMember(QStringLiteral("catalogKey"), missing, true), false},
            {"applicationId missing", withMember(QStringLiteral("applicationId"), missing, true),
             false},
            {"processStarted number", withMember(QStringLiteral("processStarted"), 456, true),
             false},
            {"array", "[1]", false},
            {"empty", "", false},
            {"truncated", fixtureSignal().encode().chopped(1), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AudibleSignal::decode(row.json).has_value(), row.decodes) << row.label;
    }
    // Large 64-bit times survive exactly.
    const auto big = AudibleSignal::decode(
            withMember(QStringLiteral("observedAt"), QJsonValue(qint64(9007199254740993))));
    ASSERT_TRUE(big.has_value());
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so decode must keep the
    // integer form of the number.
    EXPECT_EQ(big->observedAt, 9007199254740993);
}

TEST(AudibleSignalTest, ReadChecksNameSizeAndContent) {
    const QByteArray bytes = fixtureSignal().encode();
    struct Row {
        const char* label;
        QByteArray data;
        QString filename;
        std::optional<int> deck;
    };
    QByteArray padded = bytes;
    // Pads valid JSON with spaces up to maximumBytes, which the last line pins to 16384.
    padded.append(QByteArray(AudibleSignal::maximumBytes - bytes.size(), ' '));
    // The name must end in .zixlive, in any letter case, as the last extension of the file name
    // itself; a folder with that ending, a bare word or a longer suffix is refused. Data up to
    // maximumBytes inclusive is read, and one byte more is refused.
    const Row rows[] = {
            {"explicit signal file recognized", bytes, QStringLiteral("chosen.zixlive"), 2},
            {"incorrect signal extension rejected", bytes, QStringLiteral("chosen.json"),
             std::nullopt},
            {"partial atomic write rejected", QByteArray(1, '{'), QStringLiteral("chosen.zixlive"),
             std::nullopt},
            {"oversized signal rejected", QByteArray(16385, ' '), QStringLiteral("chosen.zixlive"),
             std::nullopt},
            {"upper-case extension", bytes, QStringLiteral("/tmp/CHOSEN.ZIXLIVE"), 2},
            {"exactly the limit", padded, QStringLiteral("chosen.zixlive"), 2},
            {"one over the limit", padded + ' ', QStringLiteral("chosen.zixlive"), std::nullopt},
            {"extension of a folder only", bytes, QStringLiteral("/a.zixlive/chosen"),
             std::nullopt},
            {"no extension", bytes, QStringLiteral("zixlive"), std::nullopt},
            {"double extension", bytes, QStringLiteral("chosen.zixlive.json"), std::nullopt},
            {"template name", bytes,
             QStringLiteral("ZIX-RAVERER-Audio-Scope.zixlive-template.json"), std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AudibleSignal::read(row.data, row.filename, fixtureScope(), 10000), row.deck)
                << row.label;
    }
    ASSERT_EQ(padded.size(), 16384);
}

TEST(AudibleSignalTest, RandomAndTruncatedBytesNeverCrash) {
    const QByteArray good = fixtureSignal().encode();
    // Every strict prefix of a valid encoding, including the empty one, must be refused.
    for (int length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(AudibleSignal::read(good.left(length), QStringLiteral("s.zixlive"),
                                         fixtureScope(), 10000))
                << length;
    }
    // Fixed seed, so any failure repeats with the same bytes.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        QByteArray data = good;
        // One round in four uses up to 199 random bytes. The others overwrite one to five bytes of
        // a valid encoding, and odd rounds also cut it to a random length.
        if (round % 4 == 0) {
            data = QByteArray(static_cast<int>(random() % 200), '\0');
            for (char& c : data) {
                c = static_cast<char>(byte(random));
            }
        } else {
            for (int i = 0; i <= round % 5; ++i) {
                data[random() % data.size()] = static_cast<char>(byte(random));
            }
            if (round % 2) {
                data = data.left(static_cast<int>(random() % (data.size() + 1)));
            }
        }
        const auto deck =
                AudibleSignal::read(data, QStringLiteral("s.zixlive"), fixtureScope(), 10000);
        // Anything accepted must be a deck of the expected scope.
        if (deck) {
            // Corrupted bytes can still decode, but the fixture scope has two decks, so any deck
            // returned must be 1 or 2.
            EXPECT_TRUE(*deck >= 1 && *deck <= 2) << data.toStdString();
        }
    }
}

}  // namespace
}  // namespace zix
