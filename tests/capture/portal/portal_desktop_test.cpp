// The portal window source against a real GNOME Wayland desktop: the ScreenCast portal,
// PipeWire and the deck simulator as a native Wayland client under another window.
#include "capture/portal/portal_errors.h"
#include "capture/portal/portal_window_source.h"
#include "capture/portal/restore_tokens.h"
#include "capture/windows/window_calls.h"
#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "wayland_fixtures.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace zix::testing {
namespace {

const QString kTitle = QStringLiteral("Mixxx — Decks");

TEST(PortalDesktop, RestoredWindowIsListedCapturedUnderACoverAndLostWhenClosed) {
    ASSERT_TRUE(waylandDesktopPresent()) << "run inside scripts/test-env --wayland";
    WaylandSimulator simulator(QStringLiteral("Mixxx"), {1200, 700});
    ASSERT_TRUE(simulator.ready());
    WaylandSimulator cover(QStringLiteral("Cover"), {1500, 850}, 4);
    ASSERT_TRUE(cover.ready());
    const QString token = rememberSharedWindow(QStringLiteral("Mixxx"), kTitle);
    ASSERT_FALSE(token.isEmpty());

    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    storeRestoreToken(settings, DJSoftware::mixxx, token);
    PortalWindowSource source(settings);
    int changes = 0;
    QObject::connect(&source, &PortalWindowSource::windowsChanged, [&] { ++changes; });

    // Another software has no token: nothing is asked of the desktop.
    ASSERT_TRUE(matchingWindows(source, DJSoftware::rekordbox).ok());
    EXPECT_FALSE(waitFor([&] { return changes > 0; }, 1000));
    // The listing that names the software starts sharing its remembered window; the window
    // is listed once its first frame came.
    const Result<std::vector<CandidateWindow>> before = matchingWindows(source, DJSoftware::mixxx);
    ASSERT_TRUE(before.ok());
    EXPECT_TRUE(before.value().empty());
    ASSERT_TRUE(waitFor([&] { return changes == 1; }, 20000));

    const Result<std::vector<CandidateWindow>> listed = matchingWindows(source, DJSoftware::mixxx);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1u);
    const CandidateWindow window = listed.value().front();
    EXPECT_EQ(window.title, kTitle);
    ASSERT_TRUE(window.owningApplication);
    EXPECT_EQ(window.owningApplication->applicationName, "Mixxx");
    EXPECT_EQ(applicationID(*window.owningApplication), "Mixxx");
    // The client area plus the decoration Qt draws itself on GNOME.
    EXPECT_GE(window.frame.width(), 1200);
    EXPECT_LT(window.frame.width(), 1260);
    EXPECT_GE(window.frame.height(), 700);
    EXPECT_LT(window.frame.height(), 780);
    EXPECT_TRUE(matchingWindows(source, DJSoftware::rekordbox).value().empty());
    // The desktop handed out a new token, kept for the next start.
    EXPECT_TRUE(storedRestoreToken(settings, DJSoftware::mixxx));

    // The window alone, at the capture size, although another window covers it (its
    // content is read in the end-to-end test).
    const Result<QImage> image = captureWindow(source, window);
    ASSERT_TRUE(image.ok()) << image.error().description.toStdString();
    EXPECT_EQ(image.value().size(), captureSize(window.frame, source.devicePixelRatio()));
    EXPECT_EQ(image.value().format(), QImage::Format_RGB32);
    const Result<QImage> native =
            source.capture(window.windowID, int(window.frame.width()), int(window.frame.height()));
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(native.value().size(), window.frame.size().toSize());
    EXPECT_EQ(qAlpha(native.value().pixel(10, 10)), 255);
    EXPECT_EQ(source.capture(window.windowID + 1, 100, 100).error().code,
              int(PortalError::windowNotShared));

    // Closing the window ends the stream: the window leaves the list and cannot be captured.
    simulator.close();
    ASSERT_TRUE(waitFor([&] { return changes == 2; }, 15000));
    EXPECT_TRUE(matchingWindows(source, DJSoftware::mixxx).value().empty());
    const Result<QImage> gone = captureWindow(source, window);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().domain, portalErrorDomain);
    EXPECT_EQ(gone.error().code, int(PortalError::windowNotShared));
    // Tried once per software: listing again does not ask the desktop again.
    EXPECT_FALSE(waitFor([&] { return changes > 2; }, 1500));
}

// Runs the event loop until the future has its result.
template <typename Value>
bool finished(const QFuture<Value>& future) {
    return waitFor([&] { return future.isFinished(); }, 30000);
}

TEST(PortalDesktop, ListingAndCaptureRunOnTheSourcesThreadWhileTheCallersThreadRuns) {
    ASSERT_TRUE(waylandDesktopPresent()) << "run inside scripts/test-env --wayland";
    WaylandSimulator simulator(QStringLiteral("Mixxx"), {1200, 700});
    ASSERT_TRUE(simulator.ready());
    const QString token = rememberSharedWindow(QStringLiteral("Mixxx"), kTitle);
    ASSERT_FALSE(token.isEmpty());
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    storeRestoreToken(settings, DJSoftware::mixxx, token);
    PortalWindowSource source(settings);
    ASSERT_NE(source.callThread(), nullptr);
    int changes = 0;
    QObject::connect(&source, &PortalWindowSource::windowsChanged, [&] { ++changes; });

    // A listing on the call thread asks for the remembered window; the share itself starts
    // on the source's thread.
    const auto asked = onWindowThread(
            source, [&source] { return matchingWindows(source, DJSoftware::mixxx); });
    ASSERT_TRUE(finished(asked));
    ASSERT_TRUE(asked.result().ok());
    ASSERT_TRUE(waitFor([&] { return changes == 1; }, 20000));
    const auto listed = onWindowThread(
            source, [&source] { return matchingWindows(source, DJSoftware::mixxx); });
    ASSERT_TRUE(finished(listed));
    ASSERT_TRUE(listed.result().ok());
    ASSERT_EQ(listed.result().value().size(), 1u);
    const CandidateWindow window = listed.result().value().front();
    // The test desktop's monitor renders one pixel per point: the frame is the window's pixels.
    EXPECT_EQ(source.devicePixelRatio(), 1);
    const Result<QImage> native =
            source.capture(window.windowID, int(window.frame.width()), int(window.frame.height()));
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(QSizeF(native.value().size()), window.frame.size());

    // The same picture as a capture on the calling thread (the window may redraw between
    // two captures: a passing difference is allowed for, a lasting one is not).
    bool same = false;
    for (int attempt = 0; attempt < 5 && !same; ++attempt) {
        const Result<QImage> here = captureWindow(source, window);
        const auto there =
                onWindowThread(source, [&source, window] { return captureWindow(source, window); });
        ASSERT_TRUE(finished(there));
        ASSERT_TRUE(here.ok());
        ASSERT_TRUE(there.result().ok()) << there.result().error().description.toStdString();
        EXPECT_EQ(there.result().value().size(), captureSize(window.frame, 1));
        same = here.value() == there.result().value();
    }
    EXPECT_TRUE(same);

    // While captures run on the call thread, the calling thread's event loop keeps beating:
    // the work captures until it has seen beats, which a capture holding up the calling
    // thread would never let happen (the deadline only ends such a wait).
    std::atomic<int> beats = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
    heartbeat.start(10);
    struct Outcome {
        QThread* thread = nullptr;
        int captures = 0;
        bool failed = false;
        bool sawBeats = false;
    };
    const auto work = onWindowThread(source, [&source, &beats, window] {
        Outcome outcome;
        outcome.thread = QThread::currentThread();
        const int before = beats.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!outcome.sawBeats && std::chrono::steady_clock::now() < deadline) {
            outcome.failed = outcome.failed || !captureWindow(source, window).ok();
            ++outcome.captures;
            outcome.sawBeats = beats.load() >= before + 3;
        }
        return outcome;
    });
    ASSERT_TRUE(finished(work));
    const Outcome outcome = work.result();
    EXPECT_NE(outcome.thread, QThread::currentThread());
    EXPECT_TRUE(outcome.sawBeats) << outcome.captures << " captures";
    EXPECT_FALSE(outcome.failed);
}

}  // namespace
}  // namespace zix::testing
