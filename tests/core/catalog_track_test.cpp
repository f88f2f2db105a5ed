/*
 * Checks the JSON mapping of catalog tracks: decoding takes exactly the id, title and artist
 * members when each is a string and gives no value otherwise, and encoding writes those three keys
 * so that the result decodes back to an equal track. Each test input is a JSON array whose first
 * element goes to the decoder, so non-object values can be fed as well.
 */
#include "core/catalog_track.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zix {
namespace {

// Reads the text as a JSON array and decodes its first element; for "[]" the element at index 0 is
// out of range and arrives as an undefined value, which must also be rejected.
std::optional<CatalogTrack> decoded(const char* json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return catalogTrackFromJson(document.array().at(0));
}

TEST(CatalogTrackJson, DecodesTheThreeStringsAndIgnoresOthers) {
    const auto track = decoded(
            R"([{"id":"t-1","title":"D\u00e9sir","artist":"Jean d\u2019Arc","bpm":128,"x":null}])");
    ASSERT_TRUE(track.has_value());
    // The JSON escapes must decode to the same characters as the UTF-16 literals, and the extra
    // bpm and null x members change nothing.
    EXPECT_EQ(*track, (CatalogTrack{QStringLiteral("t-1"), QStringLiteral(u"Désir"),
                                    QStringLiteral(u"Jean d\u2019Arc")}));
}

TEST(CatalogTrackJson, RejectsMissingOrNonStringMembers) {
    const char* rejected[] = {
            R"([{"title":"a","artist":"b"}])",
            R"([{"id":"1","artist":"b"}])",
            R"([{"id":"1","title":"a"}])",
            R"([{"id":1,"title":"a","artist":"b"}])",
            R"([{"id":"1","title":null,"artist":"b"}])",
            R"([{"id":"1","title":"a","artist":["b"]}])",
            R"([{"id":"1","title":"a","artist":{"name":"b"}}])",
            R"([["1","a","b"]])",
            R"(["1"])",
            R"([null])",
            R"([])",
    };
    for (const char* json : rejected) {
        EXPECT_FALSE(decoded(json).has_value()) << json;
    }
}

TEST(CatalogTrackJson, EmptyStringsAreStillStrings) {
    const auto track = decoded(R"([{"id":"","title":"","artist":""}])");
    ASSERT_TRUE(track.has_value());
    // Only the id is checked, but all three members are empty here, so the empty title and artist
    // were accepted as well.
    EXPECT_TRUE(track->id.isEmpty());
}

TEST(CatalogTrackJson, EncodesTheSameThreeKeysAndRoundTrips) {
    const CatalogTrack track{QStringLiteral("42"), QStringLiteral(u"Été"),
                             QStringLiteral(u"L\u2019Impératrice")};
    const QJsonObject object = toJson(track);
    // QJsonObject keeps its keys sorted, so the expected list is alphabetical whatever order the
    // encoder inserts them in.
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("artist"), QStringLiteral("id"),
                                          QStringLiteral("title")}));
    EXPECT_EQ(catalogTrackFromJson(object), track);
}

}  // namespace
}  // namespace zix
