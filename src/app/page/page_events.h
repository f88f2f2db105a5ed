#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;

namespace zix {

class BridgeApp;

// What the page view reports to the application object; all on the main thread.

// Page host (page_host.cpp).
void pageLoadingChanged(BridgeApp& app, const QWebEngineLoadingInfo& info);
void pageFinished(BridgeApp& app);
void pageProcessEnded(BridgeApp& app);
void pageDocumentStarted(BridgeApp& app, quint64 serial, const QUrl& address);

// Messages (page_messages.cpp).
void receivePageMessage(BridgeApp& app, const QString& handlerName, bool mainFrame,
                        const QString& bodyJson, const QUrl& frameAddress);

// Gates (page_gates.cpp).
bool decideNavigation(BridgeApp& app, const QUrl& url, QWebEnginePage::NavigationType type,
                      bool isMainFrame);
void decideNewWindow(BridgeApp& app, const QUrl& url);
void mainFrameAddressChanged(BridgeApp& app, const QUrl& url);
QStringList chooseLibraryFiles(BridgeApp& app);
void rememberFileInputClick(BridgeApp& app, const QUrl& address);
void rememberFrameFileInputClick(BridgeApp& app);

}  // namespace zix
