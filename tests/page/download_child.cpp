// The panel with its real page, as a process of its own that a test can end by a signal:
// it loads the page given, runs its start() once loaded, and leaves every save panel open.
#include "app/bridge_app.h"
#include "app/page/page_host.h"
#include "app/page/page_view.h"
#include "app/page/web_engine_environment.h"
#include "app/panel/floating_panel.h"
#include "fake_window_source.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>

// Arguments: the staging root, the settings file, then the page's address.
int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zix::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: page_download_child STAGING-ROOT SETTINGS-FILE ADDRESS\n", stderr);
        return 2;
    }
    // Nothing of its own in the temporary folder: it ends by a signal.
    QSettings settings(arguments[2], QSettings::IniFormat);
    zix::FakeWindowSource windows;
    zix::ScriptedDialogs dialogs;
    dialogs.saveDelay = std::chrono::hours(1);
    zix::Platform platform;
    platform.windows = &windows;
    platform.dialogs = &dialogs;
    platform.settings = &settings;
    platform.downloadStaging = arguments[1];
    zix::BridgeApp app(std::move(platform));
    app.buildPanel();
    app.controls.panel->show();
    app.page.sourceURL = QUrl(arguments[3]);
    app.loadPage();
    QTimer waitForTheLoad;
    QObject::connect(&waitForTheLoad, &QTimer::timeout, &app, [&] {
        if (app.page.pageLoaded) {
            waitForTheLoad.stop();
            app.page.pageHost->page->runJavaScript(QStringLiteral("start()"));
        }
    });
    waitForTheLoad.start(50);
    return QApplication::exec();
}
