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
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>

// Arguments: the staging root, then the page's address.
int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zix::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: download_child STAGING-ROOT ADDRESS\n", stderr);
        return 2;
    }
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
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
    app.page.sourceURL = QUrl(arguments[2]);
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
