#include "selfcheck/groups/vision_checks.h"
#include "captured_output.h"
#include "scripted_recognizer.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

using testing::CapturedOutput;
using testing::ScriptedRecognizer;

const QString kSingleDeckPass = QStringLiteral(
        "PASS: local Vision OCR detects canonical title, artist, clock progress and MASTER on "
        "synthetic deck images.");
const QString kSuffixPass = QStringLiteral(
        "PASS: a decorated title with a Lyrics suffix matches the Queen track despite the "
        "uploader credit, and the remix remains distinct.");
const QString kFourDeckPass = QStringLiteral(
        "PASS: local Vision recognises four synthetic deck regions, combined/separate metadata "
        "and millisecond elapsed/remaining counters.");

DeckPainter scriptedPainter() {
    return DeckPainter{testing::scriptedDeck, testing::scriptedCanvas};
}

void replaceText(std::vector<TextObservation>& lines, const QString& from, const QString& to) {
    for (TextObservation& line : lines) {
        if (line.candidates.front().text == from) {
            line.candidates.front().text = to;
        }
    }
}

TEST(VisionChecks, FaithfulReadingPassesAllThreeChecks) {
    ScriptedRecognizer recognizer;
    CapturedOutput output;
    EXPECT_TRUE(runVisionTests(output.reporter(), recognizer, scriptedPainter()));
    EXPECT_EQ(output.passed, (QStringList{kSingleDeckPass, kSuffixPass, kFourDeckPass}));
    EXPECT_TRUE(output.failed.isEmpty()) << output.failed.join('\n').toStdString();
}

struct MisreadingCase {
    const char* what;
    ScriptedRecognizer::Misreading misread;
    int passLines;  // PASS lines written before the failure
    QString failure;
};

TEST(VisionChecks, FirstMisreadingEndsTheGroupWithItsLine) {
    const QString fixtureFailure =
            QStringLiteral("FAIL: OCR fixture metadata/time/MASTER confirmation");
    const std::vector<MisreadingCase> cases = {
            {"MASTER not read",
             [](int, std::vector<TextObservation>& lines) {
                 replaceText(lines, QStringLiteral("MASTER"), QStringLiteral("MASTEF"));
             },
             0, fixtureFailure},
            {"title cut short",
             [](int, std::vector<TextObservation>& lines) {
                 replaceText(lines, QStringLiteral("One More Time"), QStringLiteral("One More"));
             },
             0, fixtureFailure},
            {"second counter misread",
             [](int, std::vector<TextObservation>& lines) {
                 replaceText(lines, QStringLiteral("00:31.2"), QStringLiteral("00:31.7"));
             },
             0, fixtureFailure},
            {"counter stalls on the third image",
             [](int, std::vector<TextObservation>& lines) {
                 replaceText(lines, QStringLiteral("00:32.4"), QStringLiteral("00:31.2"));
             },
             0, QStringLiteral("FAIL: OCR playback confirmation")},
            {"remaining counter of deck 3 lost",
             [](int deck, std::vector<TextObservation>& lines) {
                 if (deck == 3) {
                     replaceText(lines, QStringLiteral("00:30.125 / -04:15.875"),
                                 QStringLiteral("00:30.125"));
                 }
             },
             2,
             QStringLiteral("FAIL: four-deck Vision crops / preflight / mixed metadata / "
                            "millisecond clocks: daft [30.125, -255.875], queen [30.125, "
                            "-255.875], stromae [30.125], dassin [30.125, -255.875]")},
            {"metadata of deck 2 unread",
             [](int deck, std::vector<TextObservation>& lines) {
                 if (deck == 2) {
                     lines.erase(lines.begin());
                 }
             },
             2,
             QStringLiteral("FAIL: four-deck Vision crops / preflight / mixed metadata / "
                            "millisecond clocks: daft [30.125, -255.875], nil [30.125, "
                            "-255.875], stromae [30.125, -255.875], dassin [30.125, -255.875]")},
            {"fourth deck's counters frozen",
             [](int deck, std::vector<TextObservation>& lines) {
                 if (deck == 4) {
                     lines.back().candidates.front().text =
                             QStringLiteral("00:30.125 / -04:15.875");
                 }
             },
             2, QStringLiteral("FAIL: fourth deck recognition across software profiles")},
    };
    for (const MisreadingCase& each : cases) {
        ScriptedRecognizer recognizer;
        recognizer.misread = each.misread;
        CapturedOutput output;
        EXPECT_FALSE(runVisionTests(output.reporter(), recognizer, scriptedPainter())) << each.what;
        EXPECT_EQ(output.passed.size(), each.passLines) << each.what;
        EXPECT_EQ(output.failed, QStringList{each.failure}) << each.what;
    }
}

TEST(VisionChecks, RecognitionFailureIsReportedPerFixture) {
    struct Case {
        std::function<bool(int)> fails;
        int passLines;
        QString failure;
    };
    const std::vector<Case> cases = {
            {[](int deck) { return deck == 0; }, 0, QStringLiteral("FAIL: local Vision fixture")},
            {[](int deck) { return deck == 2; }, 2,
             QStringLiteral("FAIL: four-deck Vision fixture")},
    };
    for (const Case& each : cases) {
        ScriptedRecognizer recognizer;
        recognizer.fails = each.fails;
        CapturedOutput output;
        EXPECT_FALSE(runVisionTests(output.reporter(), recognizer, scriptedPainter()));
        EXPECT_EQ(output.passed.size(), each.passLines);
        EXPECT_EQ(output.failed, QStringList{each.failure});
    }
}

TEST(VisionChecks, MissingDrawingSurfaceIsAnEnvironmentFault) {
    const auto noImage = [](const auto&) { return QImage(); };
    struct Case {
        DeckPainter painter;
        int passLines;
    };
    const std::vector<Case> cases = {
            {DeckPainter{noImage, testing::scriptedCanvas}, 0},
            {DeckPainter{testing::scriptedDeck, noImage}, 2},
    };
    for (const Case& each : cases) {
        ScriptedRecognizer recognizer;
        CapturedOutput output;
        EXPECT_FALSE(runVisionTests(output.reporter(), recognizer, each.painter));
        EXPECT_EQ(output.passed.size(), each.passLines);
        EXPECT_EQ(output.failed, QStringList{"FAIL: environment: cannot create a drawing surface"});
    }
}

}  // namespace
}  // namespace zix
