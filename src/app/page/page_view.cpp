/*
 * SidekarPage hands navigation and file-choice decisions to the application's free functions,
 * creates no windows and silences alerts, confirms, prompts and console output. PageBridge takes
 * the isolated world's web channel calls and forwards each one to the application's page handlers.
 * Both classes keep the application as a QPointer, so once it is destroyed, or detach() has run,
 * every call becomes a no-op or a refusal.
 */
#include "app/page/page_view.h"

#include "app/bridge_app.h"
#include "app/page/page_events.h"
#include "app/page/page_host.h"

namespace zix {

SidekarPage::SidekarPage(QWebEngineProfile* profile, BridgeApp* app)
    : QWebEnginePage(profile), app_(app) {}

bool SidekarPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // With no application (detached or destroyed), the answer is false, so every navigation is
    // refused.
    return app_ && decideNavigation(*app_, url, type, isMainFrame);
}

QStringList SidekarPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                     const QStringList& acceptedMimeTypes) {
    // The page's own options (multiple files, types) are not followed.
    (void)mode;
    (void)oldFiles;
    (void)acceptedMimeTypes;
    // An empty list means no file is chosen.
    return app_ ? chooseLibraryFiles(*app_) : QStringList{};
}

QWebEnginePage* SidekarPage::createWindow(WebWindowType type) {
    (void)type;
    // Returning null means no new page is ever made for window requests of this kind.
    return nullptr;
}

void SidekarPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    (void)securityOrigin;
    (void)message;
}

bool SidekarPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    (void)securityOrigin;
    (void)message;
    // The page sees every confirm as cancelled and every prompt as dismissed.
    return false;
}

bool SidekarPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                   const QString& defaultValue, QString* result) {
    (void)securityOrigin;
    (void)message;
    (void)defaultValue;
    (void)result;
    return false;
}

void SidekarPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString& message, int lineNumber,
                                           const QString& sourceID) {
    (void)level;
    (void)message;
    (void)lineNumber;
    (void)sourceID;
}

PageBridge::PageBridge(BridgeApp* app) : app_(app) {}

void PageBridge::post(const QString& handlerName, const QString& bodyJson,
                      const QString& frameAddress) {
    // The channel exists in the main frame only.
    if (app_) {
        // Expects pageHost to exist; the counter is raised before the body is handled.
        ++app_->page.pageHost->messagesSeen;
        receivePageMessage(*app_, handlerName, true, bodyJson, QUrl(frameAddress));
    }
}

void PageBridge::fileInputClicked(const QString& frameAddress) {
    if (app_) {
        rememberFileInputClick(*app_, QUrl(frameAddress));
    }
}

void PageBridge::frameFileInputClicked() {
    if (app_) {
        rememberFrameFileInputClick(*app_);
    }
}

void PageBridge::documentStarted(double serial, const QString& frameAddress) {
    // The serial arrives as a JavaScript number, hence a double; negative values are dropped
    // before the cast to quint64.
    if (app_ && serial >= 0) {
        pageDocumentStarted(*app_, static_cast<quint64>(serial), QUrl(frameAddress));
    }
}

}  // namespace zix
