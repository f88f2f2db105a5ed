/*
 * Checks loadFrameSet, which reads frames.json from a folder. A valid recording loads with its
 * frames sorted by time, and each broken document, or a folder without the file, is refused with
 * an error code.
 */
#include "frame_set.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zix::replay {
namespace {

// The two frames are listed out of time order, 2200 before 1000, so the load has to sort them.
const char* kValid = R"({
  "software": "mixxx", "skin": "LateNight", "decks": 2, "size": [1920, 1080],
  "catalog": [{"id": "mx-101", "title": "Ça plane pour moi", "artist": "Plastic Bertrand"}],
  "loaded": [{"deck": 1, "id": "mx-101", "title": "Ça plane pour moi", "artist": "Plastic Bertrand"}],
  "runs": [{"follow": 1, "panelStart": 1000, "panelEnd": 9000, "pressAt": 5000}],
  "frames": [{"file": "frame-0002.png", "at": 2200, "playing": []},
             {"file": "frame-0001.png", "at": 1000, "playing": [1]}]
})";

// Writes the document as frames.json and returns the folder path, which is what loadFrameSet
// takes.
QString writeFrameSet(const QTemporaryDir& folder, const QByteArray& json) {
    QFile file(QDir(folder.path()).filePath("frames.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    return folder.path();
}

TEST(FrameSet, ReadsTheRecordingWithFramesInTimeOrder) {
    QTemporaryDir folder;
    const Result<FrameSet> set = loadFrameSet(writeFrameSet(folder, kValid));
    ASSERT_TRUE(set) << set.error().description.toStdString();
    EXPECT_EQ(set.value().decks, 2);
    EXPECT_EQ(set.value().size, QSize(1920, 1080));
    EXPECT_EQ(set.value().loaded.at(1).title, "Ça plane pour moi");
    ASSERT_EQ(set.value().runs.size(), 1u);
    EXPECT_EQ(set.value().runs[0].pressAt, 5000);
    ASSERT_EQ(set.value().frames.size(), 2u);
    EXPECT_EQ(set.value().frames[0].file, "frame-0001.png");
    EXPECT_EQ(set.value().frames[0].playing, std::set<int>{1});
}

TEST(FrameSet, RefusesWhatItCannotReplay) {
    struct Case {
        const char* what;
        QByteArray json;
        int code;
    };
    const QByteArray valid(kValid);
    // Each case changes one value of the valid document, so the refusal comes from that value
    // alone: zero decks, a run following deck 3 of 2, a run ending at 10 before its start at 1000,
    // a frame path leaving the folder, or a hidden file name. All give code 2.
    const std::vector<Case> cases = {
            {"not JSON", "{\"decks\": 2,", 2},
            {"no deck count", QByteArray(valid).replace("\"decks\": 2", "\"decks\": 0"), 2},
            {"followed deck beyond the decks",
             QByteArray(valid).replace("\"follow\": 1", "\"follow\": 3"), 2},
            {"run ending before it starts",
             QByteArray(valid).replace("\"panelEnd\": 9000", "\"panelEnd\": 10"), 2},
            {"frame outside the folder",
             QByteArray(valid).replace("frame-0002.png", "../frame-0002.png"), 2},
            {"hidden frame file", QByteArray(valid).replace("frame-0002.png", ".x.png"), 2},
    };
    for (const Case& each : cases) {
        QTemporaryDir folder;
        const Result<FrameSet> set = loadFrameSet(writeFrameSet(folder, each.json));
        ASSERT_FALSE(set) << each.what;
        EXPECT_EQ(set.error().code, each.code) << each.what;
    }
    QTemporaryDir empty;
    // A folder without frames.json gives code 1, which sets it apart from a document that is
    // present but refused.
    const Result<FrameSet> missing = loadFrameSet(empty.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, 1);
}

}  // namespace
}  // namespace zix::replay
