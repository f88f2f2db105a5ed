/*
 * Integration tests for X11WindowSource on a live X display. They run once per display from
 * testDisplays (bare, and with a window manager), or they are skipped when the environment names
 * none. Each test makes its own windows with RawWindow or starts the deck simulator, and polls the
 * source until the window is listed. It then checks the listing's owner, title and frame, the
 * captured pixels of covered and off-screen windows, shared-memory against socket transport, and
 * the error domain and code when a window is hidden, closed, relaunched or has no display. Each
 * test builds its own source.
 */
#include "capture/windows/chooser_item.h"
#include "capture/windows/window_calls.h"
#include "capture/windows/window_capture.h"
#include "capture/windows/window_selection.h"
#include "capture/x11/client_windows.h"
#include "capture/x11/x11_errors.h"

#include "x11_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// Test names show the display, not QString's bytes.
void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace zix {
namespace {

using testing::RawWindow;
using testing::Simulator;

// The two colours are far apart in every channel, so shareOf's tolerance of 7 per channel can
// never count one as the other.
const QColor red(0xd0, 0x20, 0x20);
const QColor blue(0x20, 0x30, 0xe0);

// Share of sampled pixels of one colour.
double shareOf(const QImage& image, QColor color) {
    // One pixel in seven is sampled in each direction. For example, a 600x400 image gives 86
    // columns by 58 rows, which is 4988 samples. A sample is a hit only when all three channels
    // lie within 7 of the colour.
    int hits = 0;
    int samples = 0;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            ++samples;
            const QColor pixel = image.pixelColor(x, y);
            hits += std::abs(pixel.red() - color.red()) < 8 &&
                    std::abs(pixel.green() - color.green()) < 8 &&
                    std::abs(pixel.blue() - color.blue()) < 8;
        }
    }
    // An empty image yields 0 instead of dividing by zero, so every "> 0.99" check fails on it.
    return samples ? double(hits) / samples : 0;
}

std::function<bool(const CandidateWindow&)> withID(quint32 id) {
    // The ID is captured by value, so the predicate stays valid after withID returns.
    return [id](const CandidateWindow& w) { return w.windowID == id; };
}

class X11Desktop : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        // The instantiation below passes an empty display when none is set. Each test then reports
        // as skipped instead of failing to connect.
        if (GetParam().isEmpty()) {
            GTEST_SKIP() << "no display: run inside scripts/test-env";
        }
    }
    // Names unique per display, so the two desktops never see each other's windows.
    QString unique(const char* base) const {
        // For example, "ZixSimList" on the window-manager display becomes
        // "ZixSimListWithWindowManager".
        return QString::fromLatin1(base) + testing::displayLabel(GetParam());
    }
};

TEST_P(X11Desktop, ListsTheSimulatorClientWindowWithItsOwner) {
    X11WindowSource source(GetParam());
    const QString appName = unique("ZixSimList");
    Simulator simulator(GetParam(), {QStringLiteral("--app-name"), appName,
                                     QStringLiteral("--title"), QStringLiteral("Platines · test"),
                                     QStringLiteral("--size"), QStringLiteral("1200x700")});
    ASSERT_TRUE(simulator.ready());
    // Matching on the simulator's process ID ignores any other windows already on the display.
    const auto listed = testing::waitForWindow(source, [&](const CandidateWindow& w) {
        return w.owningApplication && w.owningApplication->processID == simulator.processID();
    });
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->title, QStringLiteral("Platines · test"));
    EXPECT_EQ(listed->owningApplication->applicationName, appName);
    // With no desktop entry involved, both the application name and the bundle identifier are the
    // --app-name value.
    EXPECT_EQ(listed->owningApplication->bundleIdentifier, appName);
    EXPECT_EQ(listed->windowLayer, 0);
    // The frame is the requested --size on both displays, so window-manager decoration is not
    // counted in it.
    EXPECT_EQ(listed->frame.size(), QSizeF(1200, 700));

    // The listed number is the client window itself (it carries the class), not a frame.
    auto connection = XcbConnection::open(GetParam());
    ASSERT_TRUE(connection.ok());
    const auto clients = listClientWindows(*connection.value());
    ASSERT_TRUE(clients.ok());
    const auto client =
            std::find_if(clients.value().begin(), clients.value().end(),
                         [&](const ClientWindow& c) { return c.window == listed->windowID; });
    ASSERT_NE(client, clients.value().end());
    EXPECT_EQ(client->className, appName);
    // The class follows --app-name while the instance name stays fixed.
    EXPECT_EQ(client->instanceName, QStringLiteral("deck-simulator"));

    const auto matching = matchingWindows(source, DJSoftware::other);
    ASSERT_TRUE(matching.ok());
    // Exactly one entry is allowed: the simulator must not appear both as its client window and as
    // something else.
    EXPECT_EQ(std::count_if(matching.value().begin(), matching.value().end(),
                            withID(listed->windowID)),
              1);
    // The chooser title joins the application name, window title and "#" plus the window ID with "
    // · ".
    EXPECT_EQ(chooserItemTitle(*listed),
              appName + " · Platines · test · #" + QString::number(listed->windowID));

    const QString started = processStartedText(source, qint32(simulator.processID()));
    EXPECT_FALSE(started.isEmpty());
    // A second call gives the same text, which lets a stored start text be compared later, as
    // RestartedSimulatorFailsTheRelaunchCheck does.
    EXPECT_EQ(processStartedText(source, qint32(simulator.processID())), started);
}

TEST_P(X11Desktop, NamesTheApplicationAfterItsDesktopEntry) {
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    // The entry is placed under applications/zix inside a temporary XDG_DATA_HOME, so only this
    // test sees it.
    ASSERT_TRUE(QDir(dataHome.path()).mkpath(QStringLiteral("applications/zix")));
    const QString appName = unique("ZixSimEntry");
    QFile entry(dataHome.path() + QStringLiteral("/applications/zix/platines.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // StartupWMClass holds the lowercased class while the simulator's class keeps its capitals, so
    // a match here shows the lookup ignores case. The expected name below is the plain Name, not
    // Name[de].
    entry.write(
            "[Desktop Entry]\nType=Application\nName=Platines Zix\nName[de]=Zix-Decks\n"
            "Exec=deck-simulator\nStartupWMClass=" +
            appName.toLower().toUtf8() + "\n");
    entry.close();
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());

    X11WindowSource source(GetParam());
    Simulator simulator(GetParam(), {QStringLiteral("--app-name"), appName});
    ASSERT_TRUE(simulator.ready());
    const auto listed = testing::waitForWindow(source, [&](const CandidateWindow& w) {
        return w.owningApplication && w.owningApplication->processID == simulator.processID();
    });
    // The variable is restored before the assertions, so a failing ASSERT cannot leave it changed
    // for later tests.
    qputenv("XDG_DATA_HOME", previous);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->owningApplication->applicationName, QStringLiteral("Platines Zix"));
    // The identifier is the desktop-file ID, where the subdirectory's "/" becomes "-":
    // zix/platines.desktop gives "zix-platines".
    EXPECT_EQ(listed->owningApplication->bundleIdentifier, QStringLiteral("zix-platines"));
}

TEST_P(X11Desktop, OwnWindowsAreListedButNeverCandidates) {
    X11WindowSource source(GetParam());
    RawWindow own(GetParam(), {40, 40, 640, 480}, red);
    own.map();
    const auto listed = testing::waitForWindow(source, withID(own.id()));
    ASSERT_TRUE(listed);
    ASSERT_TRUE(listed->owningApplication);
    // The window belongs to this test process, and its name is the class half of RawWindow's
    // default WM_CLASS.
    EXPECT_EQ(listed->owningApplication->processID, qint32(getpid()));
    EXPECT_EQ(listed->owningApplication->applicationName, QStringLiteral("ZixRaw"));
    // The window passes qualifies(), yet matchingWindows below leaves it out. Keeping the app's
    // own windows out of the candidates is therefore matchingWindows' work, not qualifies'.
    EXPECT_TRUE(qualifies(*listed));

    const auto matching = matchingWindows(source, DJSoftware::other);
    ASSERT_TRUE(matching.ok());
    EXPECT_EQ(std::count_if(matching.value().begin(), matching.value().end(), withID(own.id())), 0);
}

TEST_P(X11Desktop, CoveredAndOffScreenWindowsAreCapturedWithTheirOwnPixels) {
    X11WindowSource source(GetParam());
    RawWindow target(GetParam(), {200, 150, 600, 400}, red);
    target.map();
    const auto listed = testing::waitForWindow(source, withID(target.id()));
    ASSERT_TRUE(listed);
    // The cover is 20 pixels larger on every side, override-redirect and raised, so nothing of the
    // target shows on screen.
    RawWindow cover(GetParam(), listed->frame.toRect().adjusted(-20, -20, 20, 20), blue, true);
    cover.map();
    cover.raise();

    const auto image = source.capture(target.id(), 600, 400);
    ASSERT_TRUE(image.ok()) << qPrintable(image.error().description);
    EXPECT_EQ(image.value().size(), QSize(600, 400));
    EXPECT_EQ(image.value().format(), QImage::Format_RGB32);
    // Over 99% red even though the screen shows blue there: the capture reads the window's own
    // pixels.
    EXPECT_GT(shareOf(image.value(), red), 0.99);
    // RGB32 carries no alpha of its own; this checks that the pixel reads as opaque.
    EXPECT_EQ(qAlpha(image.value().pixel(10, 10)), 255);

    // At the capture size: on X11 a point is a pixel, so the window's own pixels.
    EXPECT_EQ(source.devicePixelRatio(), 1);
    // captureWindow takes the listed frame size, 600x400, which equals the window's pixels because
    // the ratio is 1.
    const auto own = captureWindow(source, *listed);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value().size(), QSize(600, 400));
    EXPECT_GT(shareOf(own.value(), red), 0.99);
    // Asked for another size, the pixels are scaled to it.
    const auto scaled = source.capture(target.id(), 300, 200);
    ASSERT_TRUE(scaled.ok());
    EXPECT_EQ(scaled.value().size(), QSize(300, 200));
    EXPECT_GT(shareOf(scaled.value(), red), 0.99);

    // This window spans -300..200 by -200..200, so only a 200x200 corner is on screen; the capture
    // must still be the whole 500x400 in red.
    RawWindow offScreen(GetParam(), {-300, -200, 500, 400}, red, true);
    offScreen.map();
    const auto whole = source.capture(offScreen.id(), 500, 400);
    ASSERT_TRUE(whole.ok()) << qPrintable(whole.error().description);
    EXPECT_GT(shareOf(whole.value(), red), 0.99);
}

TEST_P(X11Desktop, CoveredSimulatorIsCapturedWhole) {
    X11WindowSource source(GetParam());
    Simulator simulator(GetParam(), {QStringLiteral("--app-name"), unique("ZixSimCover"),
                                     QStringLiteral("--size"), QStringLiteral("1600x900")});
    ASSERT_TRUE(simulator.ready());
    const auto listed = testing::waitForWindow(source, [&](const CandidateWindow& w) {
        return w.owningApplication && w.owningApplication->processID == simulator.processID();
    });
    ASSERT_TRUE(listed);
    // This cover matches the frame exactly and is raised on top.
    RawWindow cover(GetParam(), listed->frame.toRect(), blue, true);
    cover.map();
    cover.raise();
    const auto image = captureWindow(source, *listed);
    ASSERT_TRUE(image.ok()) << qPrintable(image.error().description);
    EXPECT_EQ(image.value().size(), QSize(1600, 900));
    EXPECT_LT(shareOf(image.value(), blue), 0.01);
    // The simulator's dark background, below its decks.
    EXPECT_LT(qGray(image.value().pixel(40, 866)), 60);
    EXPECT_LT(qGray(image.value().pixel(800, 666)), 60);
}

// Shared memory and the plain request give the very same pixels; the shared path is the
// one taken whenever the display offers it.
TEST_P(X11Desktop, SharedMemoryAndSocketCapturesAreIdentical) {
    X11WindowSource shared(GetParam());
    // The first source takes shared memory whenever the display offers it; this one is forced onto
    // the plain request.
    X11WindowSource socket(GetParam(), PixelTransport::socket);
    Simulator simulator(GetParam(), {QStringLiteral("--app-name"), unique("ZixSimShm"),
                                     QStringLiteral("--size"), QStringLiteral("900x500")});
    ASSERT_TRUE(simulator.ready());
    const auto listed = testing::waitForWindow(shared, [&](const CandidateWindow& w) {
        return w.owningApplication && w.owningApplication->processID == simulator.processID();
    });
    ASSERT_TRUE(listed);
    const QSize size = listed->frame.size().toSize();
    // A second, larger window makes the segment grow.
    RawWindow large(GetParam(), {0, 0, 1300, 1000}, red, true);
    large.map();
    for (int round = 0; round < 2; ++round) {
        // The two captures are not taken at the same instant: a repaint in between is
        // allowed for, a lasting difference is not.
        bool same = false;
        // Up to five tries, so that a single repaint between the two captures does not fail the
        // test while a lasting difference still does.
        for (int attempt = 0; attempt < 5 && !same; ++attempt) {
            const auto fromShared = shared.capture(listed->windowID, size.width(), size.height());
            ASSERT_TRUE(fromShared.ok()) << qPrintable(fromShared.error().description);
            EXPECT_TRUE(shared.lastCaptureShared());
            const auto fromSocket = socket.capture(listed->windowID, size.width(), size.height());
            ASSERT_TRUE(fromSocket.ok());
            EXPECT_FALSE(socket.lastCaptureShared());
            // QImage equality compares size, format and every pixel.
            same = fromShared.value() == fromSocket.value();
        }
        EXPECT_TRUE(same);

        const auto bigger = shared.capture(large.id(), 1300, 1000);
        ASSERT_TRUE(bigger.ok()) << qPrintable(bigger.error().description);
        EXPECT_TRUE(shared.lastCaptureShared());
        EXPECT_GT(shareOf(bigger.value(), red), 0.99);
    }
    // Through the source's own thread, as the panel calls it.
    ASSERT_NE(shared.callThread(), nullptr);
    // onWindowThread runs the capture on the source's callThread, and result() hands back its
    // outcome.
    const auto later = onWindowThread(
            shared, [&] { return shared.capture(listed->windowID, size.width(), size.height()); });
    EXPECT_TRUE(later.result().ok());
}

TEST_P(X11Desktop, KeptFramesKeepTheirPixelsWhileLaterCapturesGoOn) {
    X11WindowSource source(GetParam());
    // The windows sit side by side (0..640 and 700..1340) without overlapping, so each capture
    // reads one colour only.
    RawWindow redWindow(GetParam(), {0, 0, 640, 360}, red, true);
    RawWindow blueWindow(GetParam(), {700, 0, 640, 360}, blue, true);
    redWindow.map();
    blueWindow.map();
    const auto first = source.capture(redWindow.id(), 640, 360);
    ASSERT_TRUE(first.ok()) << qPrintable(first.error().description);
    ASSERT_TRUE(source.lastCaptureShared());
    // More frames kept alive at once than the source has segments: every one keeps its own
    // pixels, and shared memory serves again once they are let go.
    std::vector<QImage> kept;
    // Five frames are held at once. Each must stay blue after the later captures, so no later
    // capture may reuse a held frame's memory.
    for (int i = 0; i < 5; ++i) {
        const auto next = source.capture(blueWindow.id(), 640, 360);
        ASSERT_TRUE(next.ok()) << qPrintable(next.error().description);
        EXPECT_GT(shareOf(next.value(), blue), 0.99) << "capture " << i;
        EXPECT_EQ(qAlpha(next.value().pixel(5, 5)), 255);
        kept.push_back(next.value());
    }
    EXPECT_GT(shareOf(first.value(), red), 0.99);
    for (const QImage& image : kept) {
        EXPECT_GT(shareOf(image, blue), 0.99);
    }
    // Once the kept frames are released, the next capture must go through shared memory again.
    kept.clear();
    const auto again = source.capture(redWindow.id(), 640, 360);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(source.lastCaptureShared());
    EXPECT_GT(shareOf(again.value(), red), 0.99);
    EXPECT_GT(shareOf(first.value(), red), 0.99);
}

TEST_P(X11Desktop, UnmappedOrClosedWindowsFail) {
    X11WindowSource source(GetParam());
    RawWindow target(GetParam(), {100, 100, 500, 300}, red);
    target.map();
    const auto listed = testing::waitForWindow(source, withID(target.id()));
    ASSERT_TRUE(listed);
    // The identity is taken while the window is listed, because selectedWindow below needs it
    // after the window is gone.
    const DJWindowIdentity identity = *windowIdentity(*listed);

    target.unmap();
    // Waiting until the window drops out of the listing makes sure the server has handled the
    // unmap before the capture.
    ASSERT_TRUE(testing::waitForNoWindow(source, withID(target.id())));
    const auto hidden = source.capture(target.id(), 500, 300);
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error().domain, x11ErrorDomain);
    // Unmapped gives windowNotShown, while a destroyed window (below) gives windowClosed; the two
    // codes stay distinct.
    EXPECT_EQ(hidden.error().code, int(X11Error::windowNotShown));
    const auto lost = selectedWindow(source, identity, QString());
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().domain, QStringLiteral("DJWindow"));
    // selectedWindow reports in its own "DJWindow" domain; code 1 is what the missing window gives
    // here.
    EXPECT_EQ(lost.error().code, 1);

    target.destroy();
    const auto closed = source.capture(target.id(), 500, 300);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().code, int(X11Error::windowClosed));
}

TEST_P(X11Desktop, RestartedSimulatorFailsTheRelaunchCheck) {
    X11WindowSource source(GetParam());
    const QStringList arguments{QStringLiteral("--app-name"), unique("ZixSimRestart")};
    DJWindowIdentity identity;
    QString started;
    {
        // The inner scope ends the first simulator at its brace, before the second one starts with
        // the same arguments.
        Simulator first(GetParam(), arguments);
        ASSERT_TRUE(first.ready());
        const auto listed = testing::waitForWindow(source, [&](const CandidateWindow& w) {
            return w.owningApplication && w.owningApplication->processID == first.processID();
        });
        ASSERT_TRUE(listed);
        identity = *windowIdentity(*listed);
        started = processStartedText(source, identity.processID);
        // While the first process runs, its identity and recorded start text select its window.
        ASSERT_TRUE(selectedWindow(source, identity, started).ok());
    }
    Simulator second(GetParam(), arguments);
    ASSERT_TRUE(second.ready());
    ASSERT_TRUE(testing::waitForWindow(source, [&](const CandidateWindow& w) {
        return w.owningApplication && w.owningApplication->processID == second.processID();
    }));
    const auto relaunched = selectedWindow(source, identity, started);
    ASSERT_FALSE(relaunched.ok());
    EXPECT_EQ(relaunched.error().domain, QStringLiteral("DJWindow"));
    // Code 2 tells the relaunch apart from the plain missing window (code 1) seen in
    // UnmappedOrClosedWindowsFail.
    EXPECT_EQ(relaunched.error().code, 2);
}

INSTANTIATE_TEST_SUITE_P(Displays, X11Desktop, ::testing::ValuesIn([] {
                             std::vector<QString> displays = testing::testDisplays();
                             // With no display set, one empty parameter keeps the suite
                             // instantiated, so its tests report as skipped.
                             if (displays.empty()) {
                                 displays.push_back(QString());
                             }
                             return displays;
                         }()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             // Test names end in NoDisplay, Bare or WithWindowManager.
                             return info.param.isEmpty()
                                            ? std::string("NoDisplay")
                                            : testing::displayLabel(info.param).toStdString();
                         });

void expectNoDisplay(X11WindowSource& source) {
    const auto listed = source.shareableWindows();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().domain, x11ErrorDomain);
    EXPECT_EQ(listed.error().code, int(X11Error::noDisplay));
    EXPECT_FALSE(listed.error().description.isEmpty());
    // The ID is arbitrary: without a display, the call must fail with noDisplay before any window
    // lookup.
    const auto image = source.capture(0x400001, 100, 100);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().code, int(X11Error::noDisplay));
    const auto matching = matchingWindows(source, DJSoftware::other);
    ASSERT_FALSE(matching.ok());
    EXPECT_EQ(matching.error().code, int(X11Error::noDisplay));
    EXPECT_TRUE(source.accessGranted());  // X11 has no permission to ask for
}

TEST(X11WithoutDisplay, EveryOperationFailsClearly) {
    // A display that cannot be opened, and then no DISPLAY at all, must both yield noDisplay from
    // every call.
    X11WindowSource missing(QStringLiteral(":4093"));
    expectNoDisplay(missing);

    // DISPLAY is saved and unset so that the default-constructed source finds no display, and it
    // is put back afterwards.
    const QByteArray previous = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11WindowSource unnamed;
    expectNoDisplay(unnamed);
    qputenv("DISPLAY", previous);
}

}  // namespace
}  // namespace zix
