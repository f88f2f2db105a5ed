/*
 * Checks the Tesseract-based recogniser as an engine: the bundled models are found and carry no
 * dictionary, and a missing model directory is reported as an error. Blank or tiny images give no
 * lines, and small text in a large frame is still read with the right box. One recogniser shared
 * by several threads must give the same results as when used alone, nothing may be written to
 * stderr, and the program must relaunch itself with OMP_THREAD_LIMIT set to 1. Images come from
 * the same deck-drawing helpers as the reading tests.
 */
#include "capture/tesseract/model_location.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "dj_layout.h"
#include "recognition_fixtures.h"
#include "selfcheck/deck_drawing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryFile>

#include <unistd.h>
#include <array>
#include <cstdlib>
#include <thread>

namespace zix {
namespace {

using testing_fixtures::textsOf;

TEST(RecognitionModels, AreFoundAndHoldNoDictionary) {
    const auto directory = recognitionModelDirectory();
    ASSERT_TRUE(directory);
    for (const char* language : {"fra", "eng"}) {
        SCOPED_TRACE(language);
        QProcess listing;
        // ZIX_COMBINE_TESSDATA names the combine_tessdata tool, whose -d option lists the
        // components packed in a traineddata file; both output streams are read because the
        // listing may go to either.
        listing.start(QStringLiteral(ZIX_COMBINE_TESSDATA),
                      {QStringLiteral("-d"),
                       QDir(*directory).filePath(QString(language) + ".traineddata")});
        ASSERT_TRUE(listing.waitForFinished(30000));
        const QString components =
                QString::fromUtf8(listing.readAllStandardOutput() + listing.readAllStandardError());
        // An LSTM unicharset must be present, and no "dawg" component, the word-graph
        // dictionaries, may be.
        EXPECT_TRUE(components.contains("lstm-unicharset")) << components.toStdString();
        EXPECT_FALSE(components.contains("dawg")) << components.toStdString();
    }
}

TEST(RecognitionModels, MissingModelsAreAnError) {
    // This directory does not exist, so the models cannot be loaded and recognize must return an
    // error.
    TesseractRecognizer recognizer(QStringLiteral("/nonexistent/tessdata"));
    const auto result =
            recognizer.recognize(drawDeckImage({"Titre", "Artiste", false, "00:01", false}));
    ASSERT_FALSE(result.ok());
    // A model failure is reported with domain "TextRecognition", code 1 and a non-empty
    // description, rather than as an empty list of lines.
    EXPECT_EQ(result.error().domain, "TextRecognition");
    EXPECT_EQ(result.error().code, 1);
    EXPECT_FALSE(result.error().description.isEmpty());
}

TEST(TesseractRecognizer, ImagesWithoutTextGiveNoLines) {
    TesseractRecognizer recognizer;
    QImage plain(300, 80, QImage::Format_RGB32);
    plain.fill(QColor(0x20, 0x20, 0x24));
    // A uniform dark fill, a null image and a single pixel must all succeed with no lines rather
    // than fail.
    for (const QImage& image : {plain, QImage(), QImage(1, 1, QImage::Format_RGB32)}) {
        const auto result = recognizer.recognize(image);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result.value().empty());
    }
}

TEST(TesseractRecognizer, LargeFramesWithSmallTextAreEnlargedWithinBounds) {
    // Enlarging this whole frame to 24 px letters would make a page of about 45 million pixels.
    QImage frame(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0x1c, 0x1d, 0x22));
    {
        QPainter painter(&frame);
        painter.setFont(helveticaFont(12));
        painter.setPen(Qt::white);
        painter.drawText(QPointF(2500, 1900), QStringLiteral("Alors on danse"));
    }
    TesseractRecognizer recognizer;
    const auto result = recognizer.recognize(frame);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(textsOf(result.value()), QStringList{"Alors on danse"});
    const Rect box = result.value().front().box;
    // The text was drawn at x 2500, and its box must land within 3 px of that even though the
    // frame is enlarged for recognition.
    EXPECT_NEAR(box.x * 3000, 2500, 3);
    // box.y is measured from the bottom, so 1 - box.y times 2000 gives the box's bottom edge as a
    // Qt row, which must lie within 5 px of the baseline at row 1900.
    EXPECT_NEAR((1 - box.y) * 2000, 1900, 5);  // the bottom of the box, on the baseline
}

// Three decks with different layouts: separate lines with a pair of millisecond counters and the
// master badge, the fixture's DJ layout, and a combined line with a single counter and no badge.
std::array<QImage, 3> threeDecks() {
    return {drawDeckImage({"Alors on danse", "Stromae", false, "00:30.125 / -04:15.875", true}),
            testing_fixtures::drawDjDeck({"L’été indien", "Joe Dassin", "1:58.88", "-0:42.12"}, 14),
            drawDeckImage({"Get Lucky", "Daft Punk", true, "03:41.960", false})};
}

TEST(TesseractRecognizer, ThreadsRecogniseAtOnceWithTheSameResults) {
    TesseractRecognizer recognizer;
    const auto images = threeDecks();
    // Reference results, from one thread and one image at a time.
    std::array<std::vector<TextObservation>, 3> alone;
    for (size_t i = 0; i < images.size(); ++i) {
        auto result = recognizer.recognize(images[i]);
        ASSERT_TRUE(result.ok());
        alone[i] = result.value();
    }
    constexpr int kThreads = 4;
    std::array<std::array<std::vector<TextObservation>, 3>, kThreads> together;
    // Each thread writes only its own failed entry and its own row of together, so no two threads
    // share an output slot.
    std::array<bool, kThreads> failed{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (size_t i = 0; i < images.size(); ++i) {
                    // Thread t begins at image t modulo 3, so the threads begin at different
                    // offsets (threads 0 and 3 share one), and each thread goes twice over all
                    // three images.
                    auto result = recognizer.recognize(images[(i + t) % images.size()]);
                    // A failure is kept across rounds instead of being overwritten by a later
                    // success.
                    failed[t] = failed[t] || !result.ok();
                    if (result.ok()) {
                        together[t][(i + t) % images.size()] = result.value();
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(failed[t]);
        for (size_t i = 0; i < images.size(); ++i) {
            // Texts are compared first for a readable difference; the next check compares the
            // whole observations, so concurrent runs must match the lone runs exactly.
            EXPECT_EQ(textsOf(together[t][i]), textsOf(alone[i]));
            EXPECT_EQ(together[t][i], alone[i]);
        }
    }
}

TEST(TesseractRecognizer, WritesNothingOnStderr) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Pending stderr output is flushed before the descriptor is swapped, so nothing written
    // earlier lands in the capture.
    fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    ASSERT_GE(savedStderr, 0);
    // Descriptor 2 now points at the temporary file until it is restored below.
    ASSERT_GE(dup2(capture.handle(), STDERR_FILENO), 0);
    // A new thread starts its own engine, so its start-up is watched too.
    std::thread worker([] {
        TesseractRecognizer recognizer;
        for (const QImage& image : threeDecks()) {
            (void)recognizer.recognize(image);
        }
        (void)recognizer.recognize(QImage(3, 2000, QImage::Format_RGB32));
        TesseractRecognizer missing(QStringLiteral("/nonexistent"));
        (void)missing.recognize(threeDecks()[0]);
    });
    worker.join();
    // Flushes whatever the worker wrote into the capture before stderr is restored.
    fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    capture.seek(0);
    // Any byte written to stderr while it was redirected would show up here.
    EXPECT_EQ(capture.readAll(), QByteArray());
}

// Run by the test below in a child started without OMP_THREAD_LIMIT.
TEST(SingleThreadedRecognition, ChildSeesTheLimit) {
    // Skipped in an ordinary run; only the child started by the next test has
    // ZIX_EXPECT_THREAD_LIMIT set.
    if (qEnvironmentVariableIsEmpty("ZIX_EXPECT_THREAD_LIMIT")) {
        GTEST_SKIP() << "only in the child process";
    }
    // The variable was removed from the child's environment, so finding it set to "1" means the
    // program set it itself before the tests ran.
    ASSERT_NE(std::getenv("OMP_THREAD_LIMIT"), nullptr);
    EXPECT_STREQ(std::getenv("OMP_THREAD_LIMIT"), "1");
}

TEST(SingleThreadedRecognition, ProgramRestartsItselfWithTheLimit) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    environment.insert(QStringLiteral("ZIX_EXPECT_THREAD_LIMIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // On Linux, /proc/self/exe reruns this same test binary, filtered to the child test alone.
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=SingleThreadedRecognition.ChildSeesTheLimit")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Requiring one passed test and no skip rules out a child that skipped because the marker
    // variable did not reach it.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

}  // namespace
}  // namespace zix
