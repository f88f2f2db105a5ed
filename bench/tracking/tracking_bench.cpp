// Measures the tracking loop with real parts (deck simulator on a private Xvfb display, X11
// capture, Tesseract): how long after "play" the first "playing" result is published, and
// how long after the deck on air is paused the other playing deck's track is published (the
// playing deck followed), and how much CPU and wall time one tick costs with four decks playing or
// paused, reading only what changed against reading every region whole, in the same run.
// "profile" alone measures what one automatic profile costs (CPU and wall), the whole window
// read once for every candidate layout against every candidate read region by region, the
// two ways taking turns in the same run.
#include "app/tracking/freed_memory.h"
#include "capture/reading/changed_pixels_reading.h"
#include "capture/tesseract/single_threaded_recognition.h"
#include "core/playing_deck_choice.h"
#include "e2e_support.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <set>

#include <unistd.h>

using namespace zix;
using namespace zix::e2e;

namespace {

// The tracking timer's period.
constexpr int tickMs = 1200;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The process's resident memory once freed memory went back (what the arenas still keep).
double residentMegabytesAfterTrim() {
    returnFreedMemory();
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() > 1 ? pages[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The waits of the measured parts let the event loop sleep until something happens. QTest's
// waits wake every 10 ms to poll instead: that delays each hop of a tick back to the main
// thread by up to 10 ms and costs the process CPU that is not the panel's.
void sleepFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, checked after every published cycle, or until
// `ticks` timer periods have passed. True when it held.
bool sleepUntil(TrackingRun& run, const std::function<bool()>& done, int ticks) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Connected after the run's own recording, so the new cycle is already in cycles().
    QObject::connect(&run.app(), &BridgeApp::cyclePublished, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    bound.start(ticks * tickMs);
    loop.exec();
    return done();
}

bool sleepForCycles(TrackingRun& run, size_t count, int ticks) {
    const size_t target = run.cycles().size() + count;
    return sleepUntil(
            run, [&] { return run.cycles().size() >= target; }, ticks);
}

bool installed(TrackingRun& run) {
    return run.waitUntil(
            [&] {
                return run.app().journal.lastDiagnostic.startsWith(
                               QStringLiteral("reading · Mixxx détecté")) &&
                       !run.app().tracking.busy;
            },
            30);
}

bool lastIs(const TrackingRun& run, const char* status) {
    return !run.cycles().empty() && run.cycles().back().result.status == QLatin1String(status);
}

int playToPlaying(const QString& display, int runs) {
    DeckSimulator simulator(display, 2);
    if (!simulator.ready()) {
        std::fprintf(stderr, "the deck simulator did not start\n");
        return 1;
    }
    for (int deck = 1; deck <= 2; ++deck) {
        simulator.load(deck, deckTracks()[size_t(deck - 1)], 600);
    }
    TrackingRun run(display, DJSoftware::mixxx, 2, catalogAround(deckTracks(), 2000),
                    FollowMode::deck2);
    run.start();
    if (!installed(run)) {
        std::fprintf(stderr, "no automatic profile: %s\n",
                     qPrintable(run.app().journal.lastDiagnostic));
        return 1;
    }
    std::vector<double> seconds;
    std::vector<int> frames;
    for (int i = 0; i < runs; ++i) {
        if (!sleepUntil(
                    run, [&] { return lastIs(run, "paused"); }, 10)) {
            std::fprintf(stderr, "deck 2 never read as paused\n");
            return 1;
        }
        // Spread the command over the tick's period so that every phase is sampled.
        sleepFor(120 * (i % 10));
        const size_t from = run.cycles().size();
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        simulator.play(2);
        size_t found = 0;
        if (!sleepUntil(
                    run,
                    [&] {
                        for (size_t k = from; k < run.cycles().size(); ++k) {
                            if (run.cycles()[k].result.status == QLatin1String("playing")) {
                                found = k;
                                return true;
                            }
                        }
                        return false;
                    },
                    15)) {
            std::fprintf(stderr, "no playing result after play\n");
            return 1;
        }
        const Cycle& playing = run.cycles()[found];
        int counted = 0;
        for (size_t k = from; k <= found; ++k) {
            counted += run.cycles()[k].observedAt.value_or(0) >= sentAt ? 1 : 0;
        }
        seconds.push_back(double(playing.publishedAt - sentAt) / 1000);
        frames.push_back(counted);
        std::printf("  run %2d: %.2f s, %d frames captured after play\n", i + 1, seconds.back(),
                    counted);
        simulator.pause(2);
    }
    std::printf(
            "play -> first \"playing\" result: median %.2f s, min %.2f s, max %.2f s over %d "
            "runs (median %d frames)\n",
            median(seconds), *std::min_element(seconds.begin(), seconds.end()),
            *std::max_element(seconds.begin(), seconds.end()), runs,
            int(median(std::vector<double>(frames.begin(), frames.end()))));
    return 0;
}

// With the playing deck followed and two decks playing, pauses the deck on air and times
// how long until the other deck's track is published; the decks take turns on air.
int pauseToHandOver(const QString& display, int runs) {
    DeckSimulator simulator(display, 2);
    if (!simulator.ready()) {
        std::fprintf(stderr, "the deck simulator did not start\n");
        return 1;
    }
    for (int deck = 1; deck <= 2; ++deck) {
        simulator.load(deck, deckTracks()[size_t(deck - 1)], 900);
    }
    TrackingRun run(display, DJSoftware::mixxx, 2, catalogAround(deckTracks(), 2000),
                    FollowMode::playing);
    run.start();
    if (!installed(run)) {
        std::fprintf(stderr, "no automatic profile: %s\n",
                     qPrintable(run.app().journal.lastDiagnostic));
        return 1;
    }
    const PlayingDeckChoice& choice = run.app().tracking.playingChoice;
    std::vector<double> seconds;
    std::vector<int> pausedResults;
    int onAir = 1;
    simulator.play(1);
    for (int i = 0; i < runs; ++i) {
        const int other = 3 - onAir;
        simulator.play(other);
        // The deck on air is followed and the other one reads as playing under it.
        if (!sleepUntil(
                    run,
                    [&] {
                        return choice.followed == onAir && choice.playingSince.count(other) &&
                               lastIs(run, "playing");
                    },
                    20)) {
            std::fprintf(stderr, "deck %d never followed with deck %d playing under it\n", onAir,
                         other);
            return 1;
        }
        sleepFor(120 * (i % 10));
        const size_t from = run.cycles().size();
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        simulator.pause(onAir);
        const QString wanted = deckTracks()[size_t(other - 1)].id;
        size_t found = 0;
        if (!sleepUntil(
                    run,
                    [&] {
                        for (size_t k = from; k < run.cycles().size(); ++k) {
                            if (run.cycles()[k].result.trackId == wanted) {
                                found = k;
                                return true;
                            }
                        }
                        return false;
                    },
                    15)) {
            std::fprintf(stderr, "deck %d's track never published after the pause\n", other);
            return 1;
        }
        int paused = 0;
        for (size_t k = from; k < found; ++k) {
            paused += run.cycles()[k].result.status == QLatin1String("paused") ? 1 : 0;
        }
        seconds.push_back(double(run.cycles()[found].publishedAt - sentAt) / 1000);
        pausedResults.push_back(paused);
        std::printf("  run %2d: deck %d -> deck %d in %.2f s, %d paused results between\n", i + 1,
                    onAir, other, seconds.back(), paused);
        onAir = other;
    }
    std::printf(
            "pause the deck on air -> other deck's track published: median %.2f s, min %.2f s, "
            "max %.2f s over %d runs; at most %d paused result(s) between\n",
            median(seconds), *std::min_element(seconds.begin(), seconds.end()),
            *std::max_element(seconds.begin(), seconds.end()), runs,
            *std::max_element(pausedResults.begin(), pausedResults.end()));
    return 0;
}

struct TickCost {
    double cpuMs = 0;      // process CPU per tick
    double latencyMs = 0;  // capture to publication, wall, median
    size_t cycles = 0;
};

// CPU and latency over `ticks` tracking cycles as the run stands.
TickCost measureTicks(TrackingRun& run, int ticks) {
    sleepForCycles(run, 1, 10);
    const size_t from = run.cycles().size();
    const double start = processCpuSeconds();
    sleepForCycles(run, size_t(ticks), ticks * 3);
    TickCost cost;
    cost.cycles = run.cycles().size() - from;
    cost.cpuMs = 1000 * (processCpuSeconds() - start) / double(std::max<size_t>(cost.cycles, 1));
    std::vector<double> latencies;
    for (size_t k = from; k < run.cycles().size(); ++k) {
        if (run.cycles()[k].observedAt) {
            latencies.push_back(double(run.cycles()[k].publishedAt - *run.cycles()[k].observedAt));
        }
    }
    cost.latencyMs = latencies.empty() ? 0 : median(latencies);
    return cost;
}

void printCosts(const char* what, const TickCost& changed, const TickCost& full) {
    std::printf(
            "%s: CPU per tick %.0f ms (full reading %.0f ms, ratio %.2f), capture to publish "
            "median %.0f ms (full reading %.0f ms), over %zu + %zu ticks\n",
            what, changed.cpuMs, full.cpuMs, full.cpuMs > 0 ? changed.cpuMs / full.cpuMs : 0,
            changed.latencyMs, full.latencyMs, changed.cycles, full.cycles);
}

int cpuPerTick(const QString& display, int ticks) {
    // 1600 x 900 points: on X11 captured at its own 1600 x 900 pixels.
    DeckSimulator simulator(display, 4, {1600, 900});
    if (!simulator.ready()) {
        std::fprintf(stderr, "the deck simulator did not start\n");
        return 1;
    }
    for (int deck = 1; deck <= 4; ++deck) {
        simulator.load(deck, deckTracks()[size_t(deck - 1)], 600);
        simulator.play(deck);
    }
    // Following deck 4 makes the profile look for a layout that covers the lower row too.
    TrackingRun run(display, DJSoftware::mixxx, 4, catalogAround(deckTracks(), 2000),
                    FollowMode::deck4);
    run.start();
    if (!installed(run)) {
        std::fprintf(stderr, "no automatic profile: %s\n",
                     qPrintable(run.app().journal.lastDiagnostic));
        return 1;
    }
    std::printf("4 decks, regions ready: %zu of 4, profile: %s\n",
                run.app().tracking.testedDecks.size(),
                qPrintable(run.app().journal.lastDiagnostic));
    sleepForCycles(run, 3, 10);  // every worker has made its recogniser

    // The same process with tracking off: what the panel and timers cost alone, and what
    // QTest's polling wait adds to it.
    run.app().tracking.enabled = false;
    sleepFor(600);
    const auto idleCpuPerTick = [&](const std::function<void(int)>& wait) {
        const double idleStart = processCpuSeconds();
        const qint64 idleWall = QDateTime::currentMSecsSinceEpoch();
        wait(1200 * ticks);
        const double idleCpu = processCpuSeconds() - idleStart;
        const double idleSeconds = double(QDateTime::currentMSecsSinceEpoch() - idleWall) / 1000;
        return 1000 * idleCpu / idleSeconds * 1.2;
    };
    const double idle = idleCpuPerTick(sleepFor);
    const double polled = idleCpuPerTick([](int milliseconds) { QTest::qWait(milliseconds); });
    std::printf("idle panel: %.1f ms CPU per 1.2 s (%.1f ms while QTest::qWait polls)\n", idle,
                polled);
    run.app().tracking.enabled = true;

    // Reading only what changed, the same on two workers at most, then every region whole
    // (no memory), in the same run.
    const std::shared_ptr<FrameReadingMemory> memory = run.app().tracking.readingMemory;
    RecognitionWorkers& workers = run.app().tracking.recognitionWorkers;
    const auto both = [&](const char* what) {
        run.app().tracking.readingMemory = memory;
        const TickCost changed = measureTicks(run, ticks);
        workers.setMaximum(2);
        const TickCost twoWorkers = measureTicks(run, ticks);
        workers.setMaximum(std::numeric_limits<int>::max());
        run.app().tracking.readingMemory = nullptr;
        const TickCost full = measureTicks(run, ticks);
        run.app().tracking.readingMemory = memory;
        printCosts(what, changed, full);
        std::printf(
                "  on two workers at most: CPU per tick %.0f ms, capture to publish median "
                "%.0f ms\n",
                twoWorkers.cpuMs, twoWorkers.latencyMs);
    };
    both("4 decks playing");
    for (int deck = 1; deck <= 4; ++deck) {
        simulator.pause(deck);
    }
    sleepFor(1500);
    both("4 decks paused");
    return 0;
}

struct ProfileRunCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::set<int> ready;
    double residentMegabytes = 0;
};

// One automatic profile, timed. A forced one starts from nothing (no regions of its own, no
// candidate skipped); an unforced one finds what the last one left, as the tick's would.
ProfileRunCost profileOnce(BridgeApp& app, bool windowOnce, bool forced) {
    // Tracking off and the last tick done: nothing but the profile runs while it is timed.
    app.tracking.enabled = false;
    QTest::qWait(1500);
    if (forced) {
        app.tracking.regions.clear();
        app.tracking.testedDecks.clear();
        app.tracking.fruitlessCandidates.clear();
    }
    app.tracking.lastAutomaticProfileAt = distantPast;
    app.tracking.profileReadsWindowOnce = windowOnce;
    ProfileRunCost cost;
    const qint64 wallStart = QDateTime::currentMSecsSinceEpoch();
    const double cpuStart = processCpuSeconds();
    QCoro::waitFor(app.configureAutomatically(forced));
    cost.cpuSeconds = processCpuSeconds() - cpuStart;
    cost.wallSeconds = double(QDateTime::currentMSecsSinceEpoch() - wallStart) / 1000;
    cost.ready = app.tracking.testedDecks;
    cost.residentMegabytes = residentMegabytesAfterTrim();
    return cost;
}

// Profiles `runs` times each way, the two ways taking turns, and prints each run and the
// medians.
void compareProfiles(BridgeApp& app, const char* what, bool forced, int runs) {
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    const char* names[2] = {"every candidate region by region", "the whole window once"};
    for (int i = 0; i < runs; ++i) {
        for (const bool windowOnce : {i % 2 == 0, i % 2 != 0}) {
            const ProfileRunCost cost = profileOnce(app, windowOnce, forced);
            wall[windowOnce].push_back(cost.wallSeconds);
            cpu[windowOnce].push_back(cost.cpuSeconds);
            QStringList ready;
            for (int deck : cost.ready) {
                ready << QString::number(deck);
            }
            std::printf(
                    "  run %2d, %s: %.2f s wall, %.2f s CPU, decks ready: %s, resident %.0f MB "
                    "(after malloc_trim)\n",
                    i + 1, names[windowOnce], cost.wallSeconds, cost.cpuSeconds,
                    qPrintable(ready.join(QLatin1Char(','))), cost.residentMegabytes);
        }
    }
    std::printf(
            "%s: the whole window once: median %.2f s wall, %.2f s CPU; every candidate "
            "region by region: median %.2f s wall, %.2f s CPU; ratio wall %.2f, CPU %.2f over "
            "%d runs each\n",
            what, median(wall[1]), median(cpu[1]), median(wall[0]), median(cpu[0]),
            median(wall[1]) / median(wall[0]), median(cpu[1]) / median(cpu[0]), runs);
}

// The simulator at 1600 x 900 points with deck 4 followed: first with four decks playing
// (forced profiles, as at set-up), then with deck 4 empty and the others playing (unforced
// profiles, as the tick runs them again and again until the followed deck shows a track).
int profileCost(const QString& display, int runs) {
    DeckSimulator simulator(display, 4, {1600, 900});
    if (!simulator.ready()) {
        std::fprintf(stderr, "the deck simulator did not start\n");
        return 1;
    }
    for (int deck = 1; deck <= 4; ++deck) {
        simulator.load(deck, deckTracks()[size_t(deck - 1)], 600);
        simulator.play(deck);
    }
    std::vector<CatalogTrack> catalog = catalogAround(deckTracks(), 2000);
    {
        TrackingRun run(display, DJSoftware::mixxx, 4, catalog, FollowMode::deck4);
        run.start();
        if (!installed(run)) {
            std::fprintf(stderr, "no automatic profile: %s\n",
                         qPrintable(run.app().journal.lastDiagnostic));
            return 1;
        }
        compareProfiles(run.app(), "forced profile, 4 decks playing", true, runs);
    }
    // Deck 4's track is not in the catalog: it shows nothing the profile can confirm.
    std::erase_if(catalog,
                  [](const CatalogTrack& track) { return track.id == deckTracks()[3].id; });
    TrackingRun run(display, DJSoftware::mixxx, 4, catalog, FollowMode::deck4);
    run.start();
    if (!installed(run)) {
        std::fprintf(stderr, "no automatic profile: %s\n",
                     qPrintable(run.app().journal.lastDiagnostic));
        return 1;
    }
    compareProfiles(run.app(), "unforced profile, followed deck 4 unknown, decks 1-3 playing",
                    false, runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    keepArenaTopsSmall();  // as the panel does
    ensureSingleThreadedRecognition(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    std::printf("tracking_bench on %s (OMP_THREAD_LIMIT=%s)\n", qPrintable(display.name()),
                qgetenv("OMP_THREAD_LIMIT").constData());
    // "profile" measures only the automatic profile, "handover" only the pause-to-hand-over
    // time, "ticks" only the cost of a tick, "play" only the time from play to "playing".
    const QStringList arguments = QApplication::arguments();
    const auto only = [&](const char* part) { return arguments.contains(QLatin1String(part)); };
    if (only("profile")) {
        return profileCost(display.name(), 6);
    }
    const bool all = !only("handover") && !only("ticks") && !only("play");
    const int latency = all || only("play") ? playToPlaying(display.name(), 10) : 0;
    const int handOver = all || only("handover") ? pauseToHandOver(display.name(), 10) : 0;
    const int cpu = all || only("ticks") ? cpuPerTick(display.name(), 20) : 0;
    return latency || handOver || cpu;
}
