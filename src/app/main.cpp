#include "app/bridge_app.h"
#include "app/command_line.h"
#include "app/page/page_host.h"
#include "app/panel/french_translations.h"
#include "app/panel/qt_dialogs.h"
#include "capture/pulse/pulse_audio_source.h"
#include "capture/tesseract/single_threaded_recognition.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "capture/x11/x11_window_source.h"
#include "profiles/calibration_store.h"
#include "service/packaged_info.h"

#include <QApplication>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>

#include <QComboBox>

#include <algorithm>
#include <cstdio>

namespace {

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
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

    // The web engine shares its GL contexts and, as root, runs without Chromium's sandbox;
    // both must be settled before the application exists.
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

    zix::X11WindowSource windows;
    zix::QtDialogs dialogs;
    QSettings settings(QString::fromUtf8(zix::kSettingsOrganization),
                       QString::fromUtf8(zix::kSettingsApplication));

    zix::Platform platform;
    platform.windows = &windows;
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
    // Launching finishes once the event loop runs.
    QTimer::singleShot(0, &bridge, &zix::BridgeApp::launch);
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
    return QApplication::exec();
}
