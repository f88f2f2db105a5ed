// The portal window source against a real GNOME Wayland desktop: the ScreenCast portal,
// PipeWire and the deck simulator as a native Wayland client.
#include "capture/portal/portal_window_source.h"
#include "capture/portal/restore_tokens.h"
#include "capture/windows/window_selection.h"
#include "wayland_fixtures.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zix::testing {
namespace {

const QString kTitle = QStringLiteral("Mixxx — Decks");

TEST(PortalDesktop, FirstFrame) {
    ASSERT_TRUE(waylandDesktopPresent());
    WaylandSimulator simulator(QStringLiteral("Mixxx"));
    ASSERT_TRUE(simulator.ready());
    const QString token = rememberSharedWindow(QStringLiteral("Mixxx"), kTitle);
    ASSERT_FALSE(token.isEmpty());
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    storeRestoreToken(settings, DJSoftware::mixxx, token);
    PortalWindowSource source(settings);
    bool changed = false;
    QObject::connect(&source, &PortalWindowSource::windowsChanged, [&] { changed = true; });
    QElapsedTimer clock;
    clock.start();
    const auto first = matchingWindows(source, DJSoftware::mixxx);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.value().empty());
    ASSERT_TRUE(waitFor([&] { return changed; }, 20000));
    std::printf("first frame after %lld ms\n", clock.elapsed());
    const auto listed = matchingWindows(source, DJSoftware::mixxx);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1u);
    const CandidateWindow& window = listed.value().front();
    std::printf("window %u %s title %s app %s %s\n", window.windowID,
                qPrintable(QStringLiteral("%1x%2").arg(window.frame.width()).arg(window.frame.height())),
                qPrintable(window.title.value_or("-")),
                qPrintable(window.owningApplication->applicationName),
                qPrintable(window.owningApplication->bundleIdentifier));
    const auto image = source.capture(window.windowID, int(window.frame.width()), int(window.frame.height()));
    ASSERT_TRUE(image.ok()) << image.error().description.toStdString();
    image.value().save("/tmp/wl-proto/first.png");
    system("pw-dump > /tmp/wl-proto/pwdump.json 2>/dev/null");
    std::printf("new token %s\n", qPrintable(storedRestoreToken(settings, DJSoftware::mixxx).value_or("-")));
}

}  // namespace
}  // namespace zix::testing
