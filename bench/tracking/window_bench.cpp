// Measures how soon a DJ application is tracked once its window appears, with the whole
// panel launched against the local preview's page, real X11 capture and Tesseract: from the
// simulator's window shown (a track playing on deck 1) to the page's first "playing" report
// of that track. The first run starts the application after the panel is up; every later
// run kills it and starts it again (a relaunch).
#include "panel_run.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace zix;
using namespace zix::e2e;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;

    PrivateDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    PanelRun run(display.name(), DJSoftware::mixxx, 2);
    if (!run.launched()) {
        std::fprintf(stderr, "the page's catalog never came\n");
        return 1;
    }
    std::vector<double> relaunches;
    double first = 0;
    for (int i = 0; i < runs; ++i) {
        const CatalogTrack& track = run.track(size_t(3 + i % 20));
        auto simulator = std::make_unique<DeckSimulator>(display.name(), 2);
        const qint64 shown = QDateTime::currentMSecsSinceEpoch();
        if (!simulator->ready() || !simulator->load(1, track, 600) || !simulator->seek(1, 30) ||
            !simulator->play(1)) {
            std::fprintf(stderr, "the deck simulator did not start\n");
            return 1;
        }
        if (!run.waitForPlayingReport(track.id, shown, 60)) {
            std::fprintf(stderr, "run %d: no playing report: %s\n", i + 1,
                         qPrintable(run.app().journal.lastDiagnostic));
            return 1;
        }
        const double seconds = double(QDateTime::currentMSecsSinceEpoch() - shown) / 1000;
        std::printf("  run %2d (%s): %.2f s\n", i + 1, i == 0 ? "first start" : "relaunch",
                    seconds);
        std::fflush(stdout);
        (i == 0 ? first : relaunches.emplace_back()) = seconds;
        // Killed; the next run starts once the panel has noticed.
        simulator.reset();
        const bool noticed = QTest::qWaitFor(
                [&] {
                    return run.app().controls.windowLabel->text().startsWith(
                            QStringLiteral("En attente"));
                },
                15000);
        if (!noticed) {
            std::fprintf(stderr, "the lost window was never noticed\n");
            return 1;
        }
        // A relaunch lands at any point of the search period.
        QTest::qWait(400 * (i % 8));
    }
    std::printf(
            "window shown -> first \"playing\" report on the page: first start %.2f s; "
            "relaunch median %.2f s, min %.2f s, max %.2f s over %zu runs\n",
            first, median(relaunches), *std::min_element(relaunches.begin(), relaunches.end()),
            *std::max_element(relaunches.begin(), relaunches.end()), relaunches.size());
    return 0;
}
