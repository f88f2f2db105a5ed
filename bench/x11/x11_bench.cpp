// Capture and listing costs on a real X display: run inside scripts/test-env, e.g.
//   scripts/test-env build/bench/x11/x11_bench            (bare Xvfb)
//   scripts/test-env env DISPLAY=\$ZIX_WM_DISPLAY ...     (with openbox)
#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "capture/x11/x11_window_source.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace zix;

// State shared by every benchmark, built once by setUp before any benchmark runs. The two sources
// watch the same display: source is constructed with defaults and is expected to capture through
// shared memory, while socketSource is forced onto the socket transport.
struct Desktop {
    std::unique_ptr<X11WindowSource> source;
    // The same display without shared memory: the plain GetImage path, for comparison.
    std::unique_ptr<X11WindowSource> socketSource;
    QProcess simulator;
    xcb_connection_t* connection = nullptr;
    // The simulator's window as listed by source, found by matching its owner's process ID; every
    // capture benchmark targets its windowID.
    CandidateWindow deckWindow;
    // Size of the whole listing once all 30 windows showed up, which is more than 30 when the
    // display has other windows.
    int listed = 0;
};

// Global because benchmark functions receive only their State; setUp assigns it before any
// benchmark runs.
Desktop* desktop = nullptr;

// The simulator's 1600 x 900 window and 29 plain windows: 30 application windows.
bool setUp() {
    desktop = new Desktop;
    desktop->source = std::make_unique<X11WindowSource>();
    desktop->socketSource = std::make_unique<X11WindowSource>(QString(), PixelTransport::socket);
    // stdout stays piped so the loop below can read the "ready" line, while stderr goes straight
    // to the bench's own stderr.
    desktop->simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desktop->simulator.start(
            QStringLiteral(ZIX_DECK_SIMULATOR),
            {QStringLiteral("--size"), QStringLiteral("1600x900"), QStringLiteral("--decks"),
             QStringLiteral("2"), QStringLiteral("--demo")});
    // One 15 s deadline covers both the wait for the simulator and the wait for the windows to be
    // listed.
    const QDeadlineTimer deadline(15000);
    bool ready = false;
    // Each waitForReadyRead is capped at 100 ms, so the deadline and the simulator's exit are
    // rechecked often.
    while (!ready && !deadline.hasExpired() && desktop->simulator.state() != QProcess::NotRunning) {
        desktop->simulator.waitForReadyRead(100);
        while (desktop->simulator.canReadLine()) {
            ready = ready || desktop->simulator.readLine().trimmed() == "ready";
        }
    }
    if (!ready) {
        std::fprintf(stderr, "x11_bench: the deck simulator did not start\n");
        return false;
    }
    // A separate connection to the display named by DISPLAY. The 29 windows belong to it and last
    // until xcb_disconnect at the end of main.
    desktop->connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(desktop->connection)).data;
    for (int i = 0; i < 29; ++i) {
        const xcb_window_t window = xcb_generate_id(desktop->connection);
        // Each window gets a slightly different colour, and no byte carries into the next: i = 28
        // gives 0x203040 + 0x1C3854 = 0x3C6894.
        const uint32_t background = 0x203040u + uint32_t(i) * 0x010203u;
        // Windows cascade by 20 x 15 px, so the last one (i = 28) sits at 560, 420.
        xcb_create_window(desktop->connection, XCB_COPY_FROM_PARENT, window, screen->root,
                          int16_t(20 * i), int16_t(15 * i), 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          &background);
        // WM_CLASS holds two NUL-terminated strings, instance then class. sizeof counts the final
        // NUL, so both are terminated.
        const char windowClass[] = "benchwin\0BenchWindow";
        xcb_change_property(desktop->connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, sizeof windowClass, windowClass);
        // WM_NAME is sent without its terminator. The listing loop recognises these windows by
        // this title.
        const char title[] = "Bench window";
        xcb_change_property(desktop->connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, sizeof title - 1, title);
        xcb_map_window(desktop->connection, window);
    }
    // Pushes the queued requests to the server so that the other connections' listings can see the
    // windows.
    xcb_flush(desktop->connection);
    const qint64 pid = desktop->simulator.processId();
    while (!deadline.hasExpired()) {
        const auto windows = desktop->source->shareableWindows();
        if (windows) {
            int found = 0;
            for (const CandidateWindow& w : windows.value()) {
                if (w.owningApplication && w.owningApplication->processID == pid) {
                    desktop->deckWindow = w;
                    ++found;
                } else if (w.title == QStringLiteral("Bench window")) {
                    ++found;
                }
            }
            // 30 means the simulator's window plus the 29 bench windows. Otherwise the listing is
            // retried every 50 ms until the deadline.
            if (found == 30) {
                desktop->listed = int(windows.value().size());
                return true;
            }
        }
        QThread::msleep(50);
    }
    std::fprintf(stderr, "x11_bench: the 30 windows did not show up\n");
    return false;
}

// The source arrives as a pointer to a pointer because BENCHMARK_CAPTURE binds its arguments
// during static registration, before main fills in sharedSource and socketSource; it is
// dereferenced only while the benchmark runs.
void captureNative(benchmark::State& state, X11WindowSource* const* source, bool shared) {
    for (auto _ : state) {
        auto image = (*source)->capture(desktop->deckWindow.windowID, 1600, 900);
        if (!image) {
            state.SkipWithError("capture failed");
            break;
        }
        // A capture that used the wrong transport is reported as a skip rather than timed under
        // the wrong name.
        if ((*source)->lastCaptureShared() != shared) {
            state.SkipWithError(shared ? "no shared memory on this display"
                                       : "shared memory used where it should not");
            break;
        }
        // Keeps the captured pixels observable so the capture cannot be optimized away.
        benchmark::DoNotOptimize(image.value().constBits());
    }
}

X11WindowSource* sharedSource = nullptr;
X11WindowSource* socketSource = nullptr;

// Nine repetitions report only their aggregates, and wall time is measured because a capture
// mostly waits on the X server.
BENCHMARK_CAPTURE(captureNative, shared, &sharedSource, true)
        ->Name("capture 1600x900 window, native size, MIT-SHM")
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
BENCHMARK_CAPTURE(captureNative, socket, &socketSource, false)
        ->Name("capture 1600x900 window, native size, GetImage through the socket")
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();

// The former capture size: 1.5x smoothly enlarged to 2400 px.
void captureEnlarged(benchmark::State& state) {
    for (auto _ : state) {
        // Asks for 1.5 times the native size, 2400 x 1350, through the socket source.
        auto image = socketSource->capture(desktop->deckWindow.windowID, 2400, 1350);
        if (!image) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(image.value().constBits());
    }
}
BENCHMARK(captureEnlarged)
        ->Name("capture 1600x900 window through the socket, enlarged to 2400x1350 (former path)")
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();

void captureAtCaptureSize(benchmark::State& state) {
    for (auto _ : state) {
        // captureWindow chooses the size itself, from the window and the source.
        auto image = captureWindow(*desktop->source, desktop->deckWindow);
        if (!image) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(image.value().constBits());
    }
    // Records which size that was: 2400 when the source's device pixel ratio exceeds 1, else 1600.
    state.counters["width"] = desktop->source->devicePixelRatio() > 1 ? 2400 : 1600;
}
BENCHMARK(captureAtCaptureSize)
        ->Name("capture 1600x900 window at the capture size (its own pixels on X11)")
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();

void listing(benchmark::State& state) {
    for (auto _ : state) {
        auto windows = desktop->source->shareableWindows();
        if (!windows) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(windows.value().data());
    }
    state.counters["windows"] = desktop->listed;
}
BENCHMARK(listing)
        ->Name("list 30 windows")
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();

void findPinned(benchmark::State& state) {
    // The identity and the process start text are computed once, outside the loop, so only
    // selectedWindow is timed.
    const DJWindowIdentity identity = *windowIdentity(desktop->deckWindow);
    const QString started = processStartedText(*desktop->source, identity.processID);
    for (auto _ : state) {
        auto window = selectedWindow(*desktop->source, identity, started);
        if (!window) {
            state.SkipWithError("pinned window not found");
            break;
        }
        benchmark::DoNotOptimize(window.value().windowID);
    }
}
BENCHMARK(findPinned)
        ->Name("find the pinned window among 30 (relaunch check + listing)")
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();

}  // namespace

// The benchmark library parses its flags before setUp. The source pointers are set only after
// setUp succeeds, and before any benchmark dereferences them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        return 1;
    }
    sharedSource = desktop->source.get();
    socketSource = desktop->socketSource.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Kills the simulator and waits for it to end; disconnecting then destroys the 29 bench
    // windows.
    desktop->simulator.kill();
    desktop->simulator.waitForFinished();
    xcb_disconnect(desktop->connection);
    return 0;
}
