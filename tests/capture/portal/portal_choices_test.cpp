// Restore tokens kept per software, and which capture backend a start uses.
#include "capture/portal/capture_backend.h"
#include "capture/portal/restore_tokens.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zix {
namespace {

TEST(RestoreTokens, KeptPerSoftwareInTheSettingsFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    const QString mixxxToken = QStringLiteral("32caf0f1-6534-4154-8414-38b7953eec3f");
    {
        QSettings settings(path, QSettings::IniFormat);
        EXPECT_FALSE(storedRestoreToken(settings, DJSoftware::mixxx));
        storeRestoreToken(settings, DJSoftware::mixxx, mixxxToken);
        storeRestoreToken(settings, DJSoftware::rekordbox, QStringLiteral("first"));
        // Every start hands out a new token: the newest one wins.
        storeRestoreToken(settings, DJSoftware::rekordbox, QStringLiteral("second_2"));
    }
    QSettings reopened(path, QSettings::IniFormat);
    EXPECT_EQ(storedRestoreToken(reopened, DJSoftware::mixxx), mixxxToken);
    EXPECT_EQ(storedRestoreToken(reopened, DJSoftware::rekordbox), QStringLiteral("second_2"));
    EXPECT_FALSE(storedRestoreToken(reopened, DJSoftware::serato));
    EXPECT_EQ(reopened.value(QStringLiteral("zix.capture.portal.restoreToken.v1.mixxx")),
              mixxxToken);
}

TEST(RestoreTokens, TextsThatAreNoTokensAreNeitherStoredNorRead) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    storeRestoreToken(settings, DJSoftware::mixxx, QStringLiteral("kept"));
    for (const QString& bad : {QString(), QStringLiteral("two words"), QStringLiteral("a/b"),
                               QStringLiteral("x").repeated(129)}) {
        storeRestoreToken(settings, DJSoftware::mixxx, bad);
        EXPECT_EQ(storedRestoreToken(settings, DJSoftware::mixxx), QStringLiteral("kept"));
        // Written by hand into the file: refused when read.
        settings.setValue(restoreTokenKey(DJSoftware::djay), bad);
        EXPECT_FALSE(storedRestoreToken(settings, DJSoftware::djay)) << bad.toStdString();
    }
    settings.setValue(restoreTokenKey(DJSoftware::djay), 42);
    EXPECT_FALSE(storedRestoreToken(settings, DJSoftware::djay));
}

TEST(CaptureBackendChoice, PortalOnlyOnAWaylandSessionWithAPortalUnlessForced) {
    struct Case {
        std::optional<CaptureBackend> forced;
        bool wayland;
        bool portal;
        CaptureBackend expected;
    };
    const std::vector<Case> cases = {
            {std::nullopt, true, true, CaptureBackend::portal},
            {std::nullopt, true, false, CaptureBackend::x11},
            {std::nullopt, false, true, CaptureBackend::x11},
            {std::nullopt, false, false, CaptureBackend::x11},
            {CaptureBackend::x11, true, true, CaptureBackend::x11},
            {CaptureBackend::portal, false, false, CaptureBackend::portal},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(chooseCaptureBackend(each.forced, each.wayland, each.portal), each.expected)
                << each.wayland << each.portal;
    }
    EXPECT_EQ(captureBackendFromName(QStringLiteral("portal")), CaptureBackend::portal);
    EXPECT_EQ(captureBackendFromName(QStringLiteral("x11")), CaptureBackend::x11);
    EXPECT_FALSE(captureBackendFromName(QStringLiteral("X11")));
    EXPECT_FALSE(captureBackendFromName(QStringLiteral("wayland")));
}

TEST(CaptureBackendChoice, WaylandSessionFromTheEnvironment) {
    const auto session = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QProcessEnvironment environment;
        for (const auto& [name, value] : values) {
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        }
        return isWaylandSession(environment);
    };
    EXPECT_TRUE(session({{"XDG_SESSION_TYPE", "wayland"}}));
    EXPECT_TRUE(session({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}));
    EXPECT_FALSE(session({{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}));
    EXPECT_FALSE(session({{"WAYLAND_DISPLAY", ""}}));
    EXPECT_FALSE(session({}));
}

TEST(CaptureBackendChoice, AWaylandDesktopWithoutWindowSharingIsToldToTheDJ) {
    const QString screens = QStringLiteral(
            "Ce bureau ne partage que des écrans : lancez le logiciel DJ sous XWayland (Mixxx : "
            "QT_QPA_PLATFORM=xcb), ses fenêtres sont alors lues.");
    const QString none = QStringLiteral(
            "Ce bureau n’offre pas le partage de fenêtres (xdg-desktop-portal absent) : seules "
            "les fenêtres XWayland sont lues. Installez-le ou lancez le logiciel DJ sous "
            "XWayland.");
    const struct {
        uint sourceTypes;  // AvailableSourceTypes: 1 monitors, 2 windows, 4 virtual
        bool wayland;
        std::optional<CaptureBackend> forced;
        std::optional<QString> notice;
    } rows[] = {
            {3, true, std::nullopt, std::nullopt},  // GNOME, KDE
            {2, true, std::nullopt, std::nullopt},
            {1, true, std::nullopt, screens},  // wlroots
            {5, true, std::nullopt, screens},
            {0, true, std::nullopt, none},                 // no portal
            {0, false, std::nullopt, std::nullopt},        // X11 session
            {1, true, CaptureBackend::x11, std::nullopt},  // --capture x11
            {0, true, CaptureBackend::portal, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(x11FallbackNotice(row.forced, row.wayland, portalOffer(row.sourceTypes)),
                  row.notice)
                << row.sourceTypes << " " << row.wayland;
    }
}

}  // namespace
}  // namespace zix
