#include "selfcheck/groups/screenshot_check.h"
#include "captured_output.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace zix {
namespace {

using testing::CapturedOutput;

const QString kPass = QStringLiteral(
        "PASS: Vision reads the supplied Rekordbox screenshot title, artist and both counters "
        "locally.");
const QString kUnreadable = QStringLiteral("FAIL: screenshot could not be read");
const QString kNotConfirmed =
        QStringLiteral("FAIL: Rekordbox screenshot title/artist/counters not confirmed");

// Answers every crop with fixed lines, and remembers the size of the crop it was given.
class FixedLines final : public TextRecognizer {
public:
    std::optional<std::vector<QString>> texts;  // nothing: recognition fails
    QSize cropSize;

    Result<std::vector<TextObservation>> recognize(const QImage& image) override {
        cropSize = image.size();
        if (!texts) {
            return ErrorValue{QStringLiteral("TextRecognition"), 2, QStringLiteral("scripted")};
        }
        std::vector<TextObservation> lines;
        double y = 0.7;
        for (const QString& text : *texts) {
            lines.push_back(TextObservation{{TextCandidate{text, 0.9f}}, Rect{0.02, y, 0.5, 0.2}});
            y -= 0.3;
        }
        return lines;
    }
};

class ScreenshotCheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString write(const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // A 1000 x 500 image saved as PNG under any name.
    QString writeImage(const char* name) {
        QImage image(1000, 500, QImage::Format_RGB32);
        image.fill(Qt::black);
        const QString path = folder.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(ScreenshotCheck, UnreadableFilesFailBeforeRecognition) {
    const QByteArray text = "This is a text file, not a screenshot.\n";
    const QByteArray truncated = [this] {
        QFile png(writeImage("whole.png"));
        EXPECT_TRUE(png.open(QIODevice::ReadOnly));
        return png.read(200);
    }();
    const QStringList paths = {write("notes.txt", text),
                               write("fake.png", text),
                               write("truncated.png", truncated),
                               write("empty.png", {}),
                               folder.filePath(QStringLiteral("missing.png")),
                               folder.path()};
    for (const QString& path : paths) {
        FixedLines recognizer;
        recognizer.texts = std::vector<QString>{};
        CapturedOutput output;
        EXPECT_FALSE(runScreenshotCheck(path, output.reporter(), recognizer)) << path.toStdString();
        EXPECT_TRUE(output.passed.isEmpty());
        EXPECT_EQ(output.failed, QStringList{kUnreadable}) << path.toStdString();
        EXPECT_FALSE(recognizer.cropSize.isValid()) << "nothing was recognised";
    }
}

TEST_F(ScreenshotCheck, ReadsTheDeckBandOfAnImageWhateverItsName) {
    FixedLines recognizer;
    recognizer.texts =
            std::vector<QString>{QStringLiteral("Sandstorm (Original Mix)"),
                                 QStringLiteral("01:29.6 -03:20.4"), QStringLiteral("Darude")};
    CapturedOutput output;
    EXPECT_TRUE(runScreenshotCheck(writeImage("screen.data"), output.reporter(), recognizer));
    EXPECT_EQ(output.passed, QStringList{kPass});
    EXPECT_TRUE(output.failed.isEmpty());
    // 37% of 1000 pixels by 6% of 500, rounded outward.
    EXPECT_EQ(recognizer.cropSize.width(), 370);
    EXPECT_NEAR(recognizer.cropSize.height(), 30, 1);
}

TEST_F(ScreenshotCheck, NeedsTheTrackAndBothCountersWithinTheirTolerance) {
    const QString track = QStringLiteral("Sandstorm (Original Mix)");
    const QString artist = QStringLiteral("Darude");
    struct Case {
        const char* what;
        std::vector<QString> texts;
        bool passes;
    };
    const std::vector<Case> cases = {
            {"capitals and counters on their own lines",
             {"SANDSTORM (ORIGINAL MIX)", "DARUDE", "01:29.7", "-03:20.3"},
             true},
            {"counters 0.19 away", {track, artist, "01:29.79 / -03:20.59"}, true},
            {"elapsed 0.2 away", {track, artist, "01:29.8 / -03:20.4"}, false},
            {"remaining 0.2 away", {track, artist, "01:29.6 / -03:20.2"}, false},
            {"remaining without its sign", {track, artist, "01:29.6 / 03:20.4"}, false},
            {"elapsed only", {track, artist, "01:29.6"}, false},
            {"title without its mix name", {"Sandstorm", artist, "01:29.6 / -03:20.4"}, false},
            {"artist missing", {track, "01:29.6 / -03:20.4"}, false},
            {"nothing read", {}, false},
    };
    for (const Case& each : cases) {
        FixedLines recognizer;
        recognizer.texts = each.texts;
        CapturedOutput output;
        EXPECT_EQ(runScreenshotCheck(writeImage("screen.png"), output.reporter(), recognizer),
                  each.passes)
                << each.what;
        EXPECT_EQ(output.passed, each.passes ? QStringList{kPass} : QStringList{}) << each.what;
        EXPECT_EQ(output.failed, each.passes ? QStringList{} : QStringList{kNotConfirmed})
                << each.what;
    }
}

TEST_F(ScreenshotCheck, RecognitionFailureHasItsOwnLine) {
    FixedLines recognizer;
    CapturedOutput output;
    EXPECT_FALSE(runScreenshotCheck(writeImage("screen.png"), output.reporter(), recognizer));
    EXPECT_EQ(output.failed, QStringList{"FAIL: screenshot recognition"});
}

}  // namespace
}  // namespace zix
