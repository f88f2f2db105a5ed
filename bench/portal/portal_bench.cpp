// The portal window source measured against the X11 one, with the same deck simulator:
// the stream thread's copy and crop of one frame, one capture at the capture size (on the
// calling thread and through the source's own thread, wall and CPU), and the time from
// "play" to the first "playing" result through the whole tracking loop.
#include "capture/portal/portal_window_source.h"
#include "capture/portal/raw_frame.h"
#include "capture/portal/restore_tokens.h"
#include "capture/tesseract/single_threaded_recognition.h"
#include "capture/windows/window_calls.h"
#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "e2e_support.h"
#include "wayland_fixtures.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace zix;
using namespace zix::e2e;
using zix::testing::WaylandSimulator;

namespace {

const QString kTitle = QStringLiteral("Mixxx — Decks");

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds per call: the median of `rounds` timings.
double timed(int rounds, const std::function<void()>& work) {
    std::vector<double> milliseconds;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(milliseconds);
}

void frameCopy() {
    // A 1600x900 monitor-sized buffer with a 1406x833 window at an offset, as mutter sends.
    const QSize monitor(1600, 900);
    const qsizetype stride = monitor.width() * 4;
    std::vector<uchar> buffer(size_t(stride * monitor.height()), 0x5a);
    const QRect area = windowArea(monitor, QRect(97, 33, 1406, 833));
    RawFrame frame;
    const double copy = timed(200, [&] {
        copyArea(buffer.data(), qsizetype(buffer.size()), stride, area, PixelLayout::bgrx, frame);
    });
    const double convert = timed(100, [&] { (void)frameImage(frame); });
    std::printf(
            "stream thread, copy and crop of one 1406x833 window out of a 1600x900 frame: "
            "median %.2f ms\n",
            copy);
    std::printf("conversion of that frame to an opaque image: median %.2f ms\n", convert);
}

// Minor page faults of the calling thread so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double cpuMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct GrabCost {
    double wallMedian = 0;  // ms per grab
    double grabCpu = 0;     // ms per grab, on the thread that grabbed
    double callingCpu = 0;  // ms per grab, the calling (panel's) thread alone
    double processCpu = 0;  // ms per grab, every thread of the process (web engine included)
    double faults = 0;      // minor page faults per grab, on the thread that grabbed
};

struct GrabWork {
    double cpu = 0;  // ms on the thread that grabbed
    long faults = 0;
};

GrabCost grabCost(int rounds, const std::function<GrabWork()>& grab) {
    std::vector<double> walls;
    double grabbing = 0;
    long faults = 0;
    const double processFrom = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    const double callingFrom = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const GrabWork work = grab();
        grabbing += work.cpu;
        faults += work.faults;
        walls.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return {median(walls), grabbing / rounds,
            (cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - callingFrom) / rounds,
            (cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - processFrom) / rounds,
            double(faults) / rounds};
}

// One frame grab at the capture size, on the calling thread as the panel did before, then
// through the source's own thread awaited from an event loop as the panel does now. A
// source of its own, so that no tracking runs on the side.
int callThreadCost(const QString& token) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    storeRestoreToken(settings, DJSoftware::mixxx, token);
    PortalWindowSource portal(settings);
    std::vector<CandidateWindow> listed;
    for (int i = 0; i < 200 && listed.empty(); ++i) {
        const Result<std::vector<CandidateWindow>> found =
                matchingWindows(portal, DJSoftware::mixxx);
        if (found) {
            listed = found.value();
        }
        QTest::qWait(100);
    }
    if (listed.empty()) {
        std::fprintf(stderr, "the portal shares no window\n");
        return 1;
    }
    const CandidateWindow window = listed.front();
    const QSize size = captureSize(window.frame, portal.devicePixelRatio());
    const auto grab = [&portal, window] {
        const double from = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        const long faultsFrom = minorFaults();
        (void)captureWindow(portal, window);
        return GrabWork{cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - from,
                        minorFaults() - faultsFrom};
    };
    const auto onCallThread = [&] {
        QFutureWatcher<GrabWork> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<GrabWork>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(onWindowThread(portal, grab));
        if (!watcher.isFinished()) {
            loop.exec();
        }
        return watcher.result();
    };
    // Alternate the two paths so that a change of load falls on both alike; the event loop
    // runs before each batch so that neither inherits the other's postponed events.
    constexpr int batches = 5;
    GrabCost here;
    GrabCost there;
    const auto add = [](GrabCost& sum, const GrabCost& batch) {
        sum.wallMedian += batch.wallMedian / batches;
        sum.grabCpu += batch.grabCpu / batches;
        sum.callingCpu += batch.callingCpu / batches;
        sum.processCpu += batch.processCpu / batches;
        sum.faults += batch.faults / batches;
    };
    for (int batch = 0; batch < batches; ++batch) {
        QTest::qWait(200);
        add(here, grabCost(20, grab));
        QTest::qWait(200);
        add(there, grabCost(20, onCallThread));
    }
    std::printf("frame grab of the %dx%d window at %dx%d (pixel ratio %.2f), per grab:\n",
                int(window.frame.width()), int(window.frame.height()), size.width(), size.height(),
                portal.devicePixelRatio());
    for (const auto& [where, cost] : {std::pair{"on the calling thread (before)", here},
                                      std::pair{"through the call thread (now)", there}}) {
        std::printf(
                "  %s: wall %.2f ms, CPU of the grab %.2f ms, CPU on the calling thread "
                "%.2f ms (whole process %.2f ms), %.0f page faults\n",
                where, cost.wallMedian, cost.grabCpu, cost.callingCpu, cost.processCpu,
                cost.faults);
    }
    return 0;
}

bool load(WaylandSimulator& simulator, int deck, const CatalogTrack& track) {
    const QJsonObject command{{"cmd", "load"},
                              {"deck", deck},
                              {"title", track.title},
                              {"artist", track.artist},
                              {"duration", 600}};
    return simulator.command(QJsonDocument(command).toJson(QJsonDocument::Compact), "load");
}

// One capture at the capture size, through each source, of the same window content.
int captureCost(PortalWindowSource& portal, const CandidateWindow& shared, const QString& display) {
    const QSize size = captureSize(shared.frame, portal.devicePixelRatio());
    const double portalNative = timed(50, [&] {
        (void)portal.capture(shared.windowID, int(shared.frame.width()),
                             int(shared.frame.height()));
    });
    const double portalScaled = timed(30, [&] { (void)captureWindow(portal, shared); });

    DeckSimulator simulator(display, 2, shared.frame.size().toSize());
    X11WindowSource x11(display);
    const Result<std::vector<CandidateWindow>> listed = matchingWindows(x11, DJSoftware::mixxx);
    if (!simulator.ready() || !listed || listed.value().empty()) {
        std::fprintf(stderr, "no X11 window to compare with\n");
        return 1;
    }
    const CandidateWindow window = listed.value().front();
    const double x11Native = timed(50, [&] {
        (void)x11.capture(window.windowID, int(window.frame.width()), int(window.frame.height()));
    });
    const double x11Scaled = timed(30, [&] { (void)captureWindow(x11, window); });
    std::printf("one capture of the %dx%d window, native size: portal %.2f ms, X11 %.2f ms\n",
                int(shared.frame.width()), int(shared.frame.height()), portalNative, x11Native);
    std::printf("the same at the %dx%d capture size: portal %.2f ms, X11 %.2f ms\n", size.width(),
                size.height(), portalScaled, x11Scaled);
    return 0;
}

bool lastIs(const TrackingRun& run, const char* status) {
    return !run.cycles().empty() && run.cycles().back().result.status == QLatin1String(status);
}

// Seconds from "play" to the first "playing" result, over `runs` plays of deck 2.
std::vector<double> playToPlaying(TrackingRun& run, const std::function<bool(bool)>& setPlaying,
                                  int runs) {
    std::vector<double> seconds;
    run.start();
    // Tracking on after the automatic profile (the journal may already show a later tick).
    if (!run.waitUntil([&] { return run.app().tracking.enabled && !run.app().tracking.busy; },
                       40)) {
        std::fprintf(stderr, "no automatic profile: %s\n",
                     qPrintable(run.app().journal.lastDiagnostic));
        return seconds;
    }
    for (int i = 0; i < runs; ++i) {
        if (!run.waitUntil([&] { return lastIs(run, "paused"); }, 12)) {
            std::fprintf(stderr, "deck 2 never read as paused\n");
            return {};
        }
        QTest::qWait(240 * (i % 5));  // spread the command over the tick's period
        const size_t from = run.cycles().size();
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        setPlaying(true);
        std::optional<qint64> publishedAt;
        run.waitUntil(
                [&] {
                    for (size_t k = from; k < run.cycles().size(); ++k) {
                        if (run.cycles()[k].result.status == QLatin1String("playing")) {
                            publishedAt = run.cycles()[k].publishedAt;
                            return true;
                        }
                    }
                    return false;
                },
                15);
        if (!publishedAt) {
            std::fprintf(stderr, "no playing result after play\n");
            return {};
        }
        seconds.push_back(double(*publishedAt - sentAt) / 1000);
        setPlaying(false);
    }
    return seconds;
}

void report(const char* where, const std::vector<double>& seconds) {
    if (seconds.empty()) {
        return;
    }
    std::printf(
            "play -> first \"playing\" result on %s: median %.2f s (%.2f-%.2f s) over %zu "
            "runs\n",
            where, median(seconds), *std::min_element(seconds.begin(), seconds.end()),
            *std::max_element(seconds.begin(), seconds.end()), seconds.size());
}

int run(int plays) {
    frameCopy();
    if (!zix::testing::waylandDesktopPresent()) {
        std::fprintf(stderr, "run inside scripts/test-env --wayland for the other figures\n");
        return 1;
    }
    WaylandSimulator simulator(QStringLiteral("Mixxx"), {1400, 800});
    if (!simulator.ready() || !load(simulator, 1, deckTracks()[0]) ||
        !load(simulator, 2, deckTracks()[1])) {
        std::fprintf(stderr, "the Wayland deck simulator did not start\n");
        return 1;
    }
    // Each share hands out a new token and spends the old one: one remembered choice each.
    if (callThreadCost(zix::testing::rememberSharedWindow(QStringLiteral("Mixxx"), kTitle)) != 0) {
        return 1;
    }
    const QString token = zix::testing::rememberSharedWindow(QStringLiteral("Mixxx"), kTitle);
    PrivateDisplay display;
    std::vector<double> onWayland;
    {
        PortalWindowSource* portal = nullptr;
        TrackingRun wayland(
                [&](QSettings& settings) {
                    storeRestoreToken(settings, DJSoftware::mixxx, token);
                    auto made = std::make_unique<PortalWindowSource>(settings);
                    portal = made.get();
                    return made;
                },
                DJSoftware::mixxx, 2, catalogAround(deckTracks(), 2000), FollowMode::deck2);
        onWayland = playToPlaying(
                wayland,
                [&](bool playing) {
                    return simulator.command(
                            playing ? R"({"cmd":"play","deck":2})" : R"({"cmd":"pause","deck":2})",
                            playing ? "play" : "pause");
                },
                plays);
        const Result<std::vector<CandidateWindow>> shared = portal->shareableWindows();
        if (!shared || shared.value().empty()) {
            std::fprintf(stderr, "the portal shares no window\n");
            return 1;
        }
        if (captureCost(*portal, shared.value().front(), display.name()) != 0) {
            return 1;
        }
    }
    DeckSimulator x11Simulator(display.name(), 2, {1400, 800});
    for (int deck = 1; deck <= 2; ++deck) {
        x11Simulator.load(deck, deckTracks()[size_t(deck - 1)], 600);
    }
    TrackingRun x11(display.name(), DJSoftware::mixxx, 2, catalogAround(deckTracks(), 2000),
                    FollowMode::deck2);
    const std::vector<double> onX11 = playToPlaying(
            x11,
            [&](bool playing) { return playing ? x11Simulator.play(2) : x11Simulator.pause(2); },
            plays);
    report("Wayland (portal)", onWayland);
    report("X11", onX11);
    return onWayland.empty() || onX11.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    ensureSingleThreadedRecognition(argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
}
