// The page's gates as the view asks them: navigations, new windows and the file panel.
#include "app/bridge_app.h"
#include "app/page/page_events.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "app/page/page_view.h"
#include "app/panel/dialogs.h"
#include "service/source_address.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace zix {

namespace {

using std::chrono::steady_clock;

// How long after a click on a file input of the main frame the page may ask for files.
constexpr auto fileClickFreshness = std::chrono::seconds(2);
// The click report and the file request travel separately; the report may come second.
constexpr auto fileClickWait = std::chrono::milliseconds(500);
// A sub-frame's report of the same gesture goes through the main frame: a little longer.
constexpr auto frameReportWait = std::chrono::milliseconds(150);

void pause(std::chrono::milliseconds delay) {
    QEventLoop loop;
    QTimer::singleShot(delay, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

bool decideNavigation(BridgeApp& app, const QUrl& url, QWebEnginePage::NavigationType type,
                      bool isMainFrame) {
    const NavigationDecision decision =
            navigationDecision(url, isMainFrame ? NavigationFrame::main : NavigationFrame::sub,
                               type == QWebEnginePage::NavigationTypeRedirect, app.page.sourceURL);
    if (decision.failure) {
        app.pageError(*decision.failure);
    }
    return decision.allow;
}

void decideNewWindow(BridgeApp& app, const QUrl& url) {
    // No new window is ever opened; one headed elsewhere is reported.
    const NavigationDecision decision =
            navigationDecision(url, NavigationFrame::newWindow, false, app.page.sourceURL);
    if (decision.failure) {
        app.pageError(*decision.failure);
    }
}

void mainFrameAddressChanged(BridgeApp& app, const QUrl& url) {
    // Some moves never ask the navigation policy (about:blank commits in the page itself):
    // an address outside the trusted origin is refused after the fact, shown as the
    // failure it is.
    if (url.isEmpty() || trusted(url, app.page.sourceURL)) {
        return;
    }
    if (app.page.pageHost->page) {
        app.page.pageHost->page->triggerAction(QWebEnginePage::Stop);
    }
    app.pageError(PageTexts::navigationRefused);
}

void rememberFileInputClick(BridgeApp& app, const QUrl& address) {
    app.page.pageHost->lastFileInputClick = FileInputClick{address, steady_clock::now()};
}

void rememberFrameFileInputClick(BridgeApp& app) {
    app.page.pageHost->lastFrameFileInputClick = steady_clock::now();
}

QStringList chooseLibraryFiles(BridgeApp& app) {
    PageHost& host = *app.page.pageHost;
    const auto fresh = [&host] {
        return host.lastFileInputClick &&
               steady_clock::now() - host.lastFileInputClick->when <= fileClickFreshness;
    };
    const auto deadline = steady_clock::now() + fileClickWait;
    while (!fresh() && steady_clock::now() < deadline) {
        pause(std::chrono::milliseconds(20));
    }
    if (fresh()) {
        pause(frameReportWait);
    }
    // Each click opens at most one panel.
    const std::optional<FileInputClick> click = std::exchange(host.lastFileInputClick, {});
    if (!click || steady_clock::now() - click->when > fileClickFreshness ||
        !trusted(click->address, app.page.sourceURL)) {
        return {};
    }
    // A sub-frame's file input clicked around the same gesture: the request may be its own.
    if (host.lastFrameFileInputClick &&
        *host.lastFrameFileInputClick >= click->when - fileClickFreshness) {
        return {};
    }
    FilePanelRequest request;
    request.nameFilters = libraryFileFilters();
    const std::optional<QString> chosen = QCoro::waitFor(app.platform.dialogs->openFile(request));
    if (!chosen || chosen->isEmpty()) {
        return {};
    }
    return {*chosen};
}

}  // namespace zix
