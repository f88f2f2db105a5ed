#pragma once

#include "app/bridge_app.h"
#include "app/page/page_host.h"
#include "app/page/page_view.h"
#include "app/panel/floating_panel.h"
#include "fake_window_source.h"
#include "scripted_dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zix::testing {

// Lets the event loop run for a while.
inline void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds, at most `seconds`.
inline bool waitUntil(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        spin(20);
    }
    return true;
}

// The application object with its panel and its real page view, over doubles for the
// window server and the dialogs.
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        Platform platform;
        platform.windows = &windows;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        platform.now = [this] { return nowMs; };
        platform.downloadStaging = folder.filePath(QStringLiteral("staging"));
        app = std::make_unique<BridgeApp>(std::move(platform));
        app->buildPanel();
        app->controls.panel->show();
    }

    void TearDown() override { app.reset(); }

    QWebEnginePage& page() { return *app->page.pageHost->page; }

    // Loads an address as the page in use and waits until it finished or failed.
    bool open(const QString& address) {
        app->page.sourceURL = QUrl(address);
        app->loadPage();
        return waitUntil([this] { return app->page.pageLoaded || app->page.pageFailed; });
    }

    // Runs a script in the page's own world and returns its value.
    QVariant eval(const QString& script) {
        QVariant value;
        bool done = false;
        page().runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& result) {
            value = result;
            done = true;
        });
        waitUntil([&] { return done; });
        return value;
    }

    QString text(const QString& elementId) {
        return eval(QStringLiteral("(document.getElementById('%1') || {}).textContent || ''")
                            .arg(elementId))
                .toString();
    }

    // Posts a body from the page's main frame, the way the page does.
    void post(const QString& bodyExpression) {
        eval(QStringLiteral("window.webkit.messageHandlers.zixBridge.postMessage(%1), 0")
                     .arg(bodyExpression));
    }

    // Waits until the panel has seen `count` posted bodies in all.
    bool seen(int count) {
        return waitUntil([&] { return app->page.pageHost->messagesSeen >= count; });
    }

    QString connectionLine() const { return app->controls.connectionLabel->text(); }

    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    FakeWindowSource windows;
    ScriptedDialogs dialogs;
    qint64 nowMs = 1'700'000'000'000;
    std::unique_ptr<BridgeApp> app;
};

}  // namespace zix::testing
