#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

namespace zix {

class BridgeApp;

// The hosted page: every navigation, new window and file choice goes through the
// application object's policies; script dialogs are not shown and console messages not
// kept, as nothing of the page reaches the DJ outside the page itself.
class SidekarPage final : public QWebEnginePage {
    Q_OBJECT

public:
    SidekarPage(QWebEngineProfile* profile, BridgeApp* app);
    // From now on every navigation is refused and nothing is reported.
    void detach() { app_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    QPointer<BridgeApp> app_;
};

// The object the page's isolated world talks to over the web channel.
class PageBridge final : public QObject {
    Q_OBJECT

public:
    explicit PageBridge(BridgeApp* app);

    // A body posted to a message handler, as JSON text, with the main frame's address.
    Q_INVOKABLE void post(const QString& handlerName, const QString& bodyJson,
                          const QString& frameAddress);
    // A file input of the main frame was clicked.
    Q_INVOKABLE void fileInputClicked(const QString& frameAddress);
    // A file input of a sub-frame was clicked.
    Q_INVOKABLE void frameFileInputClicked();
    // A main-frame document of the load `serial` started.
    Q_INVOKABLE void documentStarted(double serial, const QString& frameAddress);

private:
    QPointer<BridgeApp> app_;
};

}  // namespace zix
