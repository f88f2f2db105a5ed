#include "app/bridge_app.h"
#include "app/command_line.h"
#include "app/display_loss.h"
#include "app/page/web_engine_environment.h"
#include "app/panel/french_translations.h"
#include "app/panel/qt_dialogs.h"
#include "app/tracking/freed_memory.h"
#include "capture/portal/capture_backend.h"
#include "capture/portal/portal_names.h"
#include "capture/portal/portal_window_source.h"
#include "capture/pulse/pulse_audio_source.h"
#include "capture/tesseract/single_threaded_recognition.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "capture/x11/x11_window_source.h"
#include "profiles/calibration_store.h"
#include "service/packaged_info.h"

#include <QApplication>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>

#include <QComboBox>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// On a Wayland desktop a client can neither keep itself above other windows nor place
// itself: the panel uses Qt's xcb platform under XWayland when there is one. The DJ window
// is still captured through the portal.
void preferXWaylandForThePanel(bool waylandSession) {
    if (waylandSession && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

// Only a Wayland session asks the bus, so that X11 starts pay nothing for the portal.
zix::PortalOffer desktopPortalOffer(bool waylandSession) {
    if (!waylandSession) {
        return zix::PortalOffer::none;
    }
    return zix::portalOffer(zix::portal::screenCastProperty(
            QDBusConnection::sessionBus(), QStringLiteral("AvailableSourceTypes")));
}

std::unique_ptr<zix::WindowSource> windowSource(std::optional<zix::CaptureBackend> forced,
                                                bool waylandSession, zix::PortalOffer offer,
                                                QSettings& settings) {
    if (zix::chooseCaptureBackend(forced, waylandSession, offer == zix::PortalOffer::windows) ==
        zix::CaptureBackend::portal) {
        return std::make_unique<zix::PortalWindowSource>(settings);
    }
    return std::make_unique<zix::X11WindowSource>();
}

}  // namespace

int main(int argc, char** argv) {
    zix::keepArenaTopsSmall();
    zix::ensureSingleThreadedRecognition(argc, argv);
    const QStringList arguments = rawArguments(argc, argv);
    if (const std::optional<int> status = zix::runSelfCheckIfAsked(arguments)) {
        return *status;
    }
    const zix::ParsedCommandLine parsed = zix::parseCommandLine(arguments);
    if (parsed.error) {
        std::fprintf(stderr, "%s\n", parsed.error->toLocal8Bit().constData());
        return 2;
    }
    if (parsed.request != zix::CommandLineRequest::startPanel) {
        const QString text = parsed.request == zix::CommandLineRequest::showHelp
                                     ? zix::helpText()
                                     : zix::versionText() + QLatin1Char('\n');
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    const bool waylandSession = zix::isWaylandSession(QProcessEnvironment::systemEnvironment());
    preferXWaylandForThePanel(waylandSession);
    // The web engine's environment, and its shared GL contexts should the user choose
    // OpenGL, must be settled before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zix::prepareWebEngine();
    QApplication application(argc, argv);
    zix::installFrenchTranslations(application);
    QApplication::setOrganizationName(QString::fromUtf8(zix::kSettingsOrganization));
    QApplication::setApplicationName(QString::fromUtf8(zix::kSettingsApplication));
    // The program ends only when the panel closes or on Quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
    }

    zix::QtDialogs dialogs;
    QSettings settings(QString::fromUtf8(zix::kSettingsOrganization),
                       QString::fromUtf8(zix::kSettingsApplication));
    const zix::PortalOffer offer = desktopPortalOffer(waylandSession);
    const std::unique_ptr<zix::WindowSource> windows =
            windowSource(parsed.choices.capture, waylandSession, offer, settings);

    zix::Platform platform;
    platform.windows = windows.get();
    platform.recognizers = [] { return std::make_unique<zix::TesseractRecognizer>(); };
    platform.audio = std::make_unique<zix::PulseAudioSource>();
    platform.dialogs = &dialogs;
    platform.settings = &settings;
    platform.previewOrigin = zix::packagedPreviewOrigin();

    zix::BridgeApp bridge(std::move(platform));
    if (parsed.choices.software || parsed.choices.deckCount) {
        bridge.preselect(parsed.choices.software.value_or(bridge.setup.software),
                         parsed.choices.deckCount.value_or(bridge.setup.deckCount));
    }
    // A shared window arrives some time after it was asked for: choose it then.
    if (auto* portal = dynamic_cast<zix::PortalWindowSource*>(windows.get())) {
        QObject::connect(portal, &zix::PortalWindowSource::windowsChanged, &bridge,
                         [&bridge] { bridge.autoChooseWindow(); });
        QObject::connect(
                portal, &zix::PortalWindowSource::restoreFailed, &bridge,
                [&bridge](const zix::ErrorValue& error) { bridge.showProblem(error.description); });
    }
    // Launching finishes once the event loop runs.
    QTimer::singleShot(0, &bridge, &zix::BridgeApp::launch);
    // A native Wayland DJ window cannot be seen: the DJ is told why, for as long as it runs.
    if (const std::optional<QString> notice =
                zix::x11FallbackNotice(parsed.choices.capture, waylandSession, offer)) {
        QTimer::singleShot(0, &bridge, [&bridge, text = *notice] {
            bridge.raiseProblem(QStringLiteral("capture"), text);
        });
    }
    if (const std::optional<zix::FollowMode> followed = parsed.choices.followed) {
        // Picked before the window is chosen, as if in the menu before tracking starts.
        QTimer::singleShot(0, &bridge, [&bridge, mode = *followed] {
            const auto found = std::find(bridge.setup.followModes.begin(),
                                         bridge.setup.followModes.end(), mode);
            if (found != bridge.setup.followModes.end()) {
                bridge.controls.modePicker->setCurrentIndex(
                        static_cast<int>(found - bridge.setup.followModes.begin()));
            }
        });
    }
    // Any other end of the program from here on is the display going away.
    zix::explainExitOnDisplayLoss();
    const int status = QApplication::exec();
    zix::endsNormally();
    return status;
}
