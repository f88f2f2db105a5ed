// The page interface's pure rules: catalog acceptance, the status detail, script literals,
// navigation decisions and download names.
#include "app/page/page_catalog.h"
#include "app/page/page_policies.h"
#include "app/page/page_scripts.h"
#include "service/bridge_ravererion.h"
#include "service/transport_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace zix {
namespace {

// Builds one catalog entry with the three string keys. Title and artist default to non-empty
// values, so a case changes only the field it tests.
QJsonObject track(const QString& id, const QString& title = QStringLiteral("Titre"),
                  const QString& artist = QStringLiteral("Artiste")) {
    return {{"id", id}, {"title", title}, {"artist", artist}};
}

// Wraps the tracks in a message of type "catalog" with an event id and key. Cases about the
// message's other fields edit the returned object.
QJsonObject catalogBody(QJsonArray tracks, const QString& eventId = QStringLiteral("evt"),
                        const QString& key = QStringLiteral("key")) {
    return {{"type", "catalog"}, {"eventId", eventId}, {"catalogKey", key}, {"tracks", tracks}};
}

// "é" written as e + combining acute: two UTF-16 units, one character.
QString decomposedE(int count) {
    // For example, a count of 100 gives 200 UTF-16 units but 100 characters, so an accepted result
    // shows a limit counted in characters rather than units.
    return QString(QStringLiteral("e\u0301")).repeated(count);
}

// Each limit is tried on both sides: event id 100/101, catalog key 160/161, title 120/121 and
// artist 100/101. Titles also have a byte bound in UTF-8. 120 CJK characters at 3 bytes make 360
// and pass, and 60 flags make 480 and pass, but 61 flags make 488 and fail. So that bound lies
// between 480 and 488 bytes.
TEST(PageCatalogRules, AcceptsAndRefusesWholeCatalogs) {
    const struct {
        const char* label;
        std::function<QJsonObject()> body;
        bool accepted;
    } cases[] = {
            {"empty list", [] { return catalogBody({}); }, true},
            {"event id of 100", [] { return catalogBody({}, QString(100, 'e')); }, true},
            {"event id of 101", [] { return catalogBody({}, QString(101, 'e')); }, false},
            {"event id counted in characters", [] { return catalogBody({}, decomposedE(100)); },
             true},
            {"empty event id", [] { return catalogBody({}, QString()); }, false},
            {"catalog key of 160", [] { return catalogBody({}, "e", QString(160, 'k')); }, true},
            {"catalog key of 161", [] { return catalogBody({}, "e", QString(161, 'k')); }, false},
            {"title of 120 characters", [] { return catalogBody({track("a", decomposedE(120))}); },
             true},
            {"title of 121", [] { return catalogBody({track("a", QString(121, 't'))}); }, false},
            {"one letter with a thousand combining marks",
             [] { return catalogBody({track("a", "t" + QString(1000, QChar(0x0301)))}); }, false},
            {"title of 120 CJK characters (360 bytes)",
             [] { return catalogBody({track("a", QString(120, QChar(0x66F2)))}); }, true},
            {"title of 60 flags (480 bytes)",
             [] { return catalogBody({track("a", QStringLiteral("🇫🇷").repeated(60))}); }, true},
            {"title of 61 flags (488 bytes)",
             [] { return catalogBody({track("a", QStringLiteral("🇫🇷").repeated(61))}); }, false},
            {"artist of 100", [] { return catalogBody({track("a", "t", QString(100, 'a'))}); },
             true},
            {"artist of 101", [] { return catalogBody({track("a", "t", QString(101, 'a'))}); },
             false},
            {"id of 101", [] { return catalogBody({track(QString(101, 'i'))}); }, false},
            {"empty artist", [] { return catalogBody({track("a", "t", "")}); }, false},
            {"duplicate id",
             [] {
                 // Two entries with the same id refuse the whole catalog, not just the second
                 // entry.
                 return catalogBody({track("a", "One"), track("a", "Two")});
             },
             false},
            {"ids differing in case",
             [] {
                 // Ids are compared exactly, so "a" and "A" are two tracks and the catalog passes.
                 return catalogBody({track("a"), track("A")});
             },
             true},
            {"missing artist key",
             [] {
                 return catalogBody({QJsonObject{{"id", "a"}, {"title", "t"}}});
             },
             false},
            {"numeric id",
             [] {
                 // An id that is a JSON number is refused, not turned into text.
                 return catalogBody({QJsonObject{{"id", 1}, {"title", "t"}, {"artist", "a"}}});
             },
             false},
            {"entry not an object", [] { return catalogBody({QJsonValue("a")}); }, false},
            {"type status",
             [] {
                 // Starts from an empty catalog that is accepted, so the type alone makes the
                 // difference.
                 QJsonObject body = catalogBody({});
                 body["type"] = "status";
                 return body;
             },
             false},
            {"type missing",
             [] {
                 QJsonObject body = catalogBody({});
                 body.remove("type");
                 return body;
             },
             false},
            {"tracks not a list",
             [] {
                 QJsonObject body = catalogBody({});
                 body["tracks"] = QJsonObject{};
                 return body;
             },
             false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only presence is checked: a refusal gives an empty optional, never part of a catalog.
        EXPECT_EQ(catalogMessage(c.body()).has_value(), c.accepted);
    }
}

TEST(PageCatalogRules, TwentyThousandTracksAndNoMore) {
    QJsonArray tracks;
    // Fills the list exactly to maximumCatalogTracks; the size check below shows it is 20000.
    for (int i = 0; i < maximumCatalogTracks; ++i) {
        tracks.append(track(QStringLiteral("t%1").arg(i)));
    }
    const std::optional<CatalogMessage> full = catalogMessage(catalogBody(tracks));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->tracks.size(), 20000u);
    // The entries keep their order: the last id built is the last one read.
    EXPECT_EQ(full->tracks[19999].id, "t19999");
    // One entry past the limit refuses everything rather than cutting the list.
    tracks.append(track(QStringLiteral("one more")));
    EXPECT_FALSE(catalogMessage(catalogBody(tracks)));
}

// statusDetail turns StatusFacts into the object sent to the page, always with twelve keys even
// when values are missing.
TEST(PageStatusDetail, TwelveKeysWithNullsAndACutNote) {
    StatusFacts facts;
    facts.source = "mixxx";
    facts.deckCount = 2;
    facts.eventId = "evt";
    facts.catalogKey = "key";
    // The note is 300 decomposed é, which is 600 units. It comes out as 240 of them, which is 480
    // units, so each accent stays with its letter.
    facts.result = {"reading", std::nullopt, std::nullopt, decomposedE(300)};
    facts.observedAt = 1'700'000'000'123;
    facts.followKind = "manual";
    facts.audibleConfirmed = true;
    const QJsonObject detail = statusDetail(facts);
    EXPECT_EQ(detail.keys().size(), 12);
    EXPECT_EQ(detail["followsPlaying"], false);
    // An empty track id and deck become JSON null rather than being left out, which keeps the key
    // count at twelve.
    EXPECT_TRUE(detail["trackId"].isNull());
    EXPECT_TRUE(detail["deck"].isNull());
    EXPECT_EQ(detail["note"].toString(), decomposedE(240));
    EXPECT_EQ(detail["observedAt"].toInteger(), 1'700'000'000'123);
    // The facts say true, but a "reading" result turns it off; the "playing" result below passes
    // it through.
    EXPECT_EQ(detail["audibleConfirmed"], false) << "only a playing result is confirmed";
    // The serialized text keeps observedAt as the whole integer 1700000000123, with no fraction or
    // exponent.
    EXPECT_TRUE(QJsonDocument(detail).toJson().contains("\"observedAt\": 1700000000123"));

    facts.result = {"playing", QStringLiteral("t1"), 2, "ok"};
    const QJsonObject playing = statusDetail(facts);
    EXPECT_EQ(playing["trackId"], "t1");
    EXPECT_EQ(playing["deck"], 2);
    EXPECT_EQ(playing["audibleConfirmed"], true);

    // followsPlaying is false unless set (see above) and is copied straight from the facts.
    facts.followsPlaying = true;
    EXPECT_EQ(statusDetail(facts)["followsPlaying"], true);
}

TEST(PageScripts, LiteralsCannotEndTheirStringOrScript) {
    const QString literal = jsonLiteral(QStringLiteral("a\"b\\c</script>\u2028\u2029\n"));
    EXPECT_EQ(literal, QStringLiteral(R"("a\"b\\c\u003c/script>\u2028\u2029\n")"));
    // The token and the page address go into the script through the same literal form, so the
    // token's quote, apostrophe and backslash stay inside its string.
    const QString script =
            authorizationScript(QStringLiteral("t\"'\\"), QUrl("http://127.0.0.1:8787/x?y"));
    EXPECT_TRUE(script.contains(QStringLiteral(R"(const token = "t\"'\\";)")));
    EXPECT_TRUE(script.contains(QStringLiteral(R"(new URL("http://127.0.0.1:8787/x?y"))")));
}

// Only the source's origin is allowed. Scheme, host and port must match, and an explicit 443
// equals the https default. A refused main-frame or new-window navigation gives navigationRefused,
// a refused main-frame redirect gives responseRefused, and a refused subframe gives no failure
// text.
TEST(PagePolicies, OnlyThePageOriginMayBeShown) {
    const QUrl source("https://sidekar.example/live-sidekar?event=a");
    const struct {
        const char* target;
        NavigationFrame frame;
        bool redirect;
        bool allow;
        std::optional<QString> failure;
    } cases[] = {
            {"https://sidekar.example/other?q#f", NavigationFrame::main, false, true, {}},
            {"https://sidekar.example:443/x", NavigationFrame::sub, true, true, {}},
            {"https://elsewhere.example/", NavigationFrame::main, false, false,
             PageTexts::navigationRefused},
            {"https://elsewhere.example/", NavigationFrame::newWindow, false, false,
             PageTexts::navigationRefused},
            {"https://elsewhere.example/", NavigationFrame::sub, false, false, {}},
            {"https://elsewhere.example/", NavigationFrame::main, true, false,
             PageTexts::responseRefused},
            {"http://sidekar.example/", NavigationFrame::main, false, false,
             PageTexts::navigationRefused},
            {"about:blank", NavigationFrame::sub, false, false, {}},
            {"", NavigationFrame::newWindow, false, false, PageTexts::navigationRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The frame kind and the redirect flag only choose the failure text; they never allow
        // another origin.
        const NavigationDecision decision =
                navigationDecision(QUrl(c.target), c.frame, c.redirect, source);
        EXPECT_EQ(decision.allow, c.allow);
        EXPECT_EQ(decision.failure, c.failure);
    }
}

// Keeps the part after the last slash or backslash and drops leading dots and bidirectional
// controls. When nothing is left, "téléchargement" is used.
TEST(PagePolicies, DownloadNamesKeepTheirLastComponent) {
    EXPECT_EQ(downloadFileName("ZIX-RAVERER-Zadoze.zixbridge"), "ZIX-RAVERER-Zadoze.zixbridge");
    EXPECT_EQ(downloadFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(downloadFileName("dossier\\sous\\liste.csv"), "liste.csv");
    EXPECT_EQ(downloadFileName("a/..bashrc"), "bashrc");
    EXPECT_EQ(downloadFileName("a/b/"), "téléchargement");
    EXPECT_EQ(downloadFileName(".."), "téléchargement");
    // A right-to-left override would show "exe.txt" for a program.
    EXPECT_EQ(downloadFileName(QStringLiteral("\u202Etxt.exe")), "txt.exe");
    EXPECT_EQ(downloadFileName(QStringLiteral("a\u2066b\u2069\u200Fc.csv")), "abc.csv");
}

// ASCII: 251 + 4 = 255 bytes. é takes 2 bytes: 125 × 2 + 4 = 254, while 126 would make 256. e plus
// U+0301 takes 3 bytes: 83 × 3 + 4 = 253, while 84 would make 256, so the cut never splits a
// letter from its accent.
TEST(PagePolicies, LongDownloadNamesFitTheFileSystem) {
    // 255 bytes at most, cut between characters, the extension kept.
    const QString ascii = downloadFileName(QString(300, 'n') + ".csv");
    EXPECT_EQ(ascii, QString(251, 'n') + ".csv");
    const QString accented = downloadFileName(QStringLiteral("é").repeated(300) + ".csv");
    EXPECT_EQ(accented, QStringLiteral("é").repeated(125) + ".csv");
    const QString decomposed = downloadFileName(QStringLiteral("e\u0301").repeated(100) + ".csv");
    EXPECT_EQ(decomposed, QStringLiteral("e\u0301").repeated(83) + ".csv") << "no accent split";
    // With no extension, the whole 255 bytes go to the name.
    EXPECT_EQ(downloadFileName(QString(300, 'n')), QString(255, 'n'));
}

// Leading spaces and dots are removed and trailing spaces trimmed. Each output is checked to come
// back unchanged when passed in again.
TEST(PagePolicies, DownloadNamesNeverComeOutHiddenOrPadded) {
    const struct {
        QString suggested;
        QString saved;
    } cases[] = {
            {" .bashrc", "bashrc"},
            {"a/ . .profile ", "profile"},
            {"\u202E .x", "x"},
            // Cut just after a space: the space does not end the name.
            {QString(253, 'n') + "  " + QString(50, 'm'), QString(253, 'n')},
            // One character too long for the room before the extension.
            {"e" + QString(300, QChar(0x0301)) + ".csv", "téléchargement.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested.toStdString());
        EXPECT_EQ(downloadFileName(c.suggested), c.saved);
        EXPECT_EQ(downloadFileName(c.saved), c.saved);
    }
}

// The page's host and the reason from networkFailureText are put into one sentence. For the hosted
// demo and site pages it adds the local-preview steps; for any other address it says to check the
// address.
TEST(PagePolicies, AFailedConnectionSaysWhatToDoOnce) {
    const QString site = BridgeRavererion::site().host();
    const struct {
        const char* name;
        QUrl page;
        NetworkFailure failure;
        QString text;
    } cases[] = {
            {"hosted service, host unknown", BridgeRavererion::demo(), NetworkFailure::hostUnknown,
             "Connexion impossible à " + site +
                     " (adresse introuvable). Vérifiez Internet, ou essayez l’aperçu local : "
                     "lancez sidekar-preview (paquet zix-sidekare-tools) puis Réglages → "
                     "Adresse… → http://127.0.0.1:8787."},
            {"hosted service, offline", BridgeRavererion::site(), NetworkFailure::offline,
             "Connexion impossible à " + site +
                     " (réseau indisponible). Vérifiez Internet, ou essayez l’aperçu local : "
                     "lancez sidekar-preview (paquet zix-sidekare-tools) puis Réglages → "
                     "Adresse… → http://127.0.0.1:8787."},
            {"an address the DJ gave", QUrl("https://autre.example/live-sidekar"),
             NetworkFailure::hostUnknown,
             "Connexion impossible à autre.example (adresse introuvable). Vérifiez Internet et "
             "l’adresse du service."},
            {"the local preview stopped", QUrl("http://127.0.0.1:8787/live-sidekar"),
             NetworkFailure::refused,
             "Connexion impossible à 127.0.0.1 (connexion refusée, le service est arrêté ou "
             "injoignable). Vérifiez Internet et l’adresse du service."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is built once from both parts, so the reason appears a single time.
        EXPECT_EQ(PageTexts::connectionFailed(c.page, networkFailureText(c.failure)), c.text);
    }
}

// httpError shows the status code. A file URL has no host, so hostText falls back to the product
// name. The guide URL is built from the site address without its trailing slash.
TEST(PagePolicies, FixedTextsAndAddresses) {
    EXPECT_EQ(PageTexts::httpError(404),
              "Page indisponible (404). Cliquez Recharger le Sidekar ou associez un nouvel "
              "événement.");
    EXPECT_EQ(hostText(QUrl("file:///tmp/x")), "ZIX RAVERER");
    EXPECT_EQ(guideURL().toString(), BridgeRavererion::site().toString(QUrl::StripTrailingSlash) +
                                             "/zix-connect-bridge-mac-guide.html");
    // Six filters: all five library types together, then one for each type.
    EXPECT_EQ(libraryFileFilters().size(), 6) << "all five types together, then each alone";
}

}  // namespace
}  // namespace zix
