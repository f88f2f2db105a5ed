// Reads the deck simulator's decks from a real X11 capture and prints what each automatic
// candidate region gives:
//   simulator_reading [--size WxH] [--width PIXELS] [--decks N] [--save FRAME.png] [--verbose]
// Run inside the test desktop; the simulator shows its demo tracks. --verbose prints the
// lines recognised in each region.
#include "capture/reading/deck_reading.h"
#include "capture/reading/pixel_rect.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "capture/x11/x11_window_source.h"
#include "profiles/preflight.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

using namespace zix;

// The demo tracks the simulator is expected to show, so that readDeck can match titles and artists
// to the ids 1 to 4.
const std::vector<CatalogTrack> kCatalog = {
        {"1", "One More Time", "Daft Punk"},
        {"2", "Alors on danse", "Stromae"},
        {"3", "Levels", "Avicii"},
        {"4", "Lady (Hear Me Tonight)", "Modjo"},
};

// Returns the word after the flag, or the fallback when the flag is absent or is the last
// argument.
QString argument(const QStringList& arguments, const QString& name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString size = argument(arguments, "--size", "1600x1200");
    // A value that is not a number converts to 0.
    const int pixelWidth = argument(arguments, "--width", "2400").toInt();
    const int deckCount = argument(arguments, "--decks", "2").toInt();

    QProcess simulator;
    simulator.setProgram(QStringLiteral(ZIX_DECK_SIMULATOR));
    simulator.setArguments({"--size", size, "--decks", QString::number(deckCount), "--demo",
                            "--app-name", "SimReading"});
    // The simulator's error output goes to this process's standard error.
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start();
    if (!simulator.waitForStarted(5000)) {
        std::fprintf(stderr, "the simulator does not start\n");
        return 1;
    }

    X11WindowSource windows;
    std::optional<CandidateWindow> window;
    // Polls every 100 ms, for about 10 s at most, for a window owned by the simulator's process
    // id. When several match, the last one listed wins.
    for (int attempt = 0; attempt < 100 && !window; ++attempt) {
        QThread::msleep(100);
        const auto listed = windows.shareableWindows();
        if (!listed.ok()) {
            continue;
        }
        for (const CandidateWindow& candidate : listed.value()) {
            if (candidate.owningApplication &&
                candidate.owningApplication->processID == simulator.processId()) {
                window = candidate;
            }
        }
    }
    if (!window) {
        std::fprintf(stderr, "the simulator's window does not appear\n");
        return 1;
    }
    QThread::msleep(800);
    // The capture keeps the window's aspect. For example, a 1600x1200 window gives 0.75, so a
    // width of 2400 is captured at 2400x1800.
    const double aspect = window->frame.height() / window->frame.width();
    const auto frame = windows.capture(window->windowID, pixelWidth,
                                       static_cast<int>(std::lround(pixelWidth * aspect)));
    if (!frame.ok()) {
        std::fprintf(stderr, "capture failed\n");
        return 1;
    }
    std::printf("window %s, frame %dx%d\n", qPrintable(size), frame.value().width(),
                frame.value().height());

    const QString saved = argument(arguments, "--save", QString());
    if (!saved.isEmpty()) {
        frame.value().save(saved);
    }
    TesseractRecognizer recognizer;
    const CatalogMatcher matcher(kCatalog);
    int candidateIndex = 0;
    // Every candidate layout is read and printed, in order, with no early stop.
    for (const DeckLayout& layout : CalibrationAudit::automaticCandidates(deckCount)) {
        std::vector<DeckObservation> observations;
        QElapsedTimer timer;
        timer.start();
        for (const Rect& region : layout) {
            const auto read = readDeck(frame.value(), region, matcher, true, recognizer);
            // Failed reads keep their slot as empty observations, so the printed columns stay in
            // deck order.
            observations.push_back(read.ok() ? read.value() : DeckObservation{});
        }
        const auto ready = CalibrationAudit::readyDecks(observations, layout);
        std::printf("candidate %d: %zu of %d decks ready (%lld ms)", candidateIndex++, ready.size(),
                    deckCount, static_cast<long long>(timer.elapsed()));
        for (const DeckObservation& observation : observations) {
            std::printf(" | %s", observation.track ? qPrintable(observation.track->title) : "-");
            for (const double clock : observation.clocks) {
                std::printf(" %.1f", clock);
            }
        }
        std::printf("\n");
        if (arguments.contains("--verbose")) {
            for (const Rect& region : layout) {
                const QImage& image = frame.value();
                // If a region covers no pixels, the empty QRect makes copy() return the whole
                // frame.
                const QRect pixels = coveredPixels(region, image.size()).value_or(QRect());
                // Each region is recognised again here, after the timer was read, so this output
                // does not change the timings printed above.
                const auto lines = recognizer.recognize(image.copy(pixels));
                std::printf("   region %d,%d %dx%d:", pixels.x(), pixels.y(), pixels.width(),
                            pixels.height());
                for (const TextObservation& line :
                     lines.ok() ? lines.value() : std::vector<TextObservation>{}) {
                    std::printf(" [%s]", qPrintable(line.candidates.front().text));
                }
                std::printf("\n");
            }
        }
    }
    // Asks the simulator to quit through its standard input. If it has not finished within 3 s, it
    // is killed.
    simulator.write("{\"cmd\":\"quit\"}\n");
    if (!simulator.waitForFinished(3000)) {
        simulator.kill();
        simulator.waitForFinished(1000);
    }
    return 0;
}
