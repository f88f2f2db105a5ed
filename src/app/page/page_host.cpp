#include "app/page/page_host.h"

#include "app/bridge_app.h"
#include "app/page/download_staging.h"
#include "app/page/page_events.h"
#include "app/page/page_policies.h"
#include "app/page/page_recovery.h"
#include "app/page/page_request_filter.h"
#include "app/page/page_scripts.h"
#include "app/page/page_view.h"
#include "app/page/web_engine_environment.h"
#include "app/panel/panel_style.h"
#include "service/bridge_ravererion.h"
#include "service/guest_request.h"
#include "service/source_address.h"
#include "service/transport_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zix {

namespace {

QWebEngineScript pageScript(const char* name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(QString::fromUtf8(name));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

// The message channel always; the authorisation script only with a token.
void installPageScripts(SidekarPage& page, quint64 serial, const std::optional<QString>& token,
                        const QUrl& sourceURL) {
    QWebEngineScriptCollection& scripts = page.scripts();
    scripts.clear();
    scripts.insert(
            pageScript(messageShimScriptName, messageShimScript(), QWebEngineScript::MainWorld));
    scripts.insert(pageScript(channelScriptName, channelScript(serial),
                              QWebEngineScript::ApplicationWorld));
    QWebEngineScript frames = pageScript(frameFileInputScriptName, frameFileInputScript(),
                                         QWebEngineScript::ApplicationWorld);
    frames.setRunsOnSubFrames(true);
    scripts.insert(frames);
    if (token) {
        scripts.insert(pageScript(authorizationScriptName, authorizationScript(*token, sourceURL),
                                  QWebEngineScript::MainWorld));
    }
}

void catalogWatch(BridgeApp& app, quint64 serial) {
    if (app.page.loadSerial != serial || !app.page.catalogKey.isEmpty() || app.page.pageFailed) {
        return;
    }
    app.controls.connectionLabel->setText(app.page.pageLoaded ? PageTexts::catalogMissing
                                                              : PageTexts::connectionTooLong);
    ++app.page.pageHost->watchReports;
    app.refreshSetup();
}

// The page request's own time-out: no main document within the delay is a failed
// connection, as a request that timed out.
void requestTimedOut(BridgeApp& app, quint64 serial) {
    PageHost& host = *app.page.pageHost;
    if (app.page.loadSerial != serial || app.page.pageLoaded || app.page.pageFailed ||
        host.documentSerial == serial || !host.page) {
        return;
    }
    host.page->triggerAction(QWebEnginePage::Stop);
    pageLoadFailed(app, PageTexts::connectionFailed(app.page.sourceURL,
                                                    networkFailureText(NetworkFailure::timedOut)));
}

std::unique_ptr<QTimer> singleShotTimer(BridgeApp* app, void (*action)(BridgeApp&, quint64)) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, app, [self = QPointer<BridgeApp>(app), action] {
        if (self) {
            action(*self, self->page.pageHost->watchSerial);
        }
    });
    return timer;
}

}  // namespace

PageHost::PageHost() = default;

PageHost::~PageHost() {
    downloads.cancelAll();
    // Nothing the page does while it goes away reaches the application object.
    if (page) {
        QObject::disconnect(page.get(), nullptr, nullptr, nullptr);
        page->detach();
    }
    if (profile) {
        QObject::disconnect(profile.get(), nullptr, nullptr, nullptr);
    }
    if (channel && bridge) {
        channel->deregisterObject(bridge.get());
    }
}

QWidget* BridgeApp::createPageView() {
    PageHost& host = *page.pageHost;
    if (host.view) {
        return host.view;
    }
    prepareWebEngine();
    // Off the record: nothing of the event's pages is kept on disk.
    host.profile = std::make_unique<QWebEngineProfile>();
    host.requestFilter = std::make_unique<PageRequestFilter>();
    host.requestFilter->currentDocument = [this] { return page.pageHost->navigationsStarted; };
    host.profile->setUrlRequestInterceptor(host.requestFilter.get());
    host.profile->setHttpAcceptLanguage(QStringLiteral("fr-FR,fr"));
    host.bridge = std::make_unique<PageBridge>(this);
    host.channel = std::make_unique<QWebChannel>();
    host.channel->registerObject(QStringLiteral("zixBridge"), host.bridge.get());
    host.page = std::make_unique<SidekarPage>(host.profile.get(), this);
    host.page->setBackgroundColor(PanelColors::pageBackground());
    host.page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    host.page->setWebChannel(host.channel.get(), QWebEngineScript::ApplicationWorld);

    SidekarPage* page = host.page.get();
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { pageLoadingChanged(*this, info); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { pageProcessEnded(*this); });
    connect(page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl& url) { mainFrameAddressChanged(*this, url); });
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                decideNewWindow(*this, request.requestedUrl());
            });
    // Each start removes what panels ended by a signal or a crash left waiting.
    host.downloads.stagingRoot = platform.downloadStaging.isEmpty() ? DownloadStaging::defaultRoot()
                                                                    : platform.downloadStaging;
    DownloadStaging::removeAbandoned(host.downloads.stagingRoot);
    connect(host.profile.get(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) {
                // The profile is the panel's own and holds this one page: its page() is not
                // asked, as it may point to a page the engine already let go.
                queueDownload(*this, download);
            });

    host.catalogWatch = singleShotTimer(this, catalogWatch);
    host.requestTimer = singleShotTimer(this, requestTimedOut);
    startHealthChecks(*this);

    auto* view = new QWebEngineView;
    view->setPage(page);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, PanelColors::pageBackground());
    palette.setColor(QPalette::Base, PanelColors::pageBackground());
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    // The panel's own menu (Quit) instead of a browser's.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    host.view = view;
    return view;
}

PageState::PageState() = default;
PageState::~PageState() = default;

void BridgeApp::loadPage(LoadOrigin origin) {
    PageHost& host = *page.pageHost;
    const bool automatic = origin == LoadOrigin::automatic;
    if (automatic) {
        page.resumeTracking = page.resumeTracking || tracking.enabled;
    } else {
        forgetRecovery(*this);
        // The DJ's own load: the page's save panels are counted anew.
        host.downloads.recentPanels.clear();
    }
    // The new load tells whether the service answers.
    page.serviceUnreachable = false;
    page.failedChecks = 0;
    resolveProblem(serviceProblemKey);
    if (host.healthTimer) {
        host.healthTimer->stop();
    }

    page.catalog.clear();
    page.catalogMatcher = CatalogMatcher(page.catalog);
    page.eventId.clear();
    page.catalogKey.clear();
    tracking.stop();
    tracking.forgetConfirmations();
    // A reload the DJ did not ask for keeps the audible adapter and its file: the signal is
    // believed again once the same event's catalog is back.
    if (!automatic) {
        forgetSignal();
    }
    resetInbox();
    refreshRequestsButton();

    const quint64 serial = ++page.loadSerial;
    page.pageLoaded = false;
    page.pageFailed = false;

    setLabelColour(controls.connectionLabel, PanelColors::secondary());
    controls.connectionLabel->setText(QStringLiteral("Chargement · ") + hostText(page.sourceURL));
    refreshSetup();

    if (!host.page) {
        return;
    }
    // Downloads asked for by the page that goes are not saved.
    host.downloads.cancelAll();
    installPageScripts(*host.page, serial, page.token, page.sourceURL);
    host.page->load(QWebEngineHttpRequest(page.sourceURL));

    // The watch first: at the same moment its message comes before the time-out's.
    host.watchSerial = serial;
    host.catalogWatch->start(host.watchDelay);
    host.requestTimer->start(host.requestTimeout);
}

void BridgeApp::reloadSidekar() {
    loadPage();
}

bool openInDefaultBrowser(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

void BridgeApp::loadDemo() {
    page.token.reset();
    // A development build's packaged origin has its own demonstration page.
    page.sourceURL = initialSourceURL(platform.previewOrigin);
    loadPage();
}

void BridgeApp::openGuide() {
    const QUrl guide = guideURL(platform.previewOrigin);
    if (!platform.openInBrowser(guide)) {
        showProblem(QStringLiteral("Aucun navigateur n’a pu être ouvert. Ouvrez vous-même : ") +
                    guide.toString());
    }
}

void BridgeApp::openLibrary() {
    if (page.pageHost->page) {
        page.pageHost->page->runJavaScript(openLibraryScript(), QWebEngineScript::MainWorld);
    }
}

void BridgeApp::pageError(const QString& message) {
    tracking.stop();
    page.pageFailed = true;
    controls.connectionLabel->setText(message);
    setLabelColour(controls.connectionLabel, PanelColors::systemOrange());
    // Where the DJ sees it, until the next load tells otherwise.
    raiseProblem(pageProblemKey, message);
    refreshSetup();
}

void pageFinished(BridgeApp& app) {
    if (app.page.pageFailed) {
        return;
    }
    app.page.pageLoaded = true;
    setLabelColour(app.controls.connectionLabel, PanelColors::secondary());
    if (app.page.catalogKey.isEmpty()) {
        app.controls.connectionLabel->setText(
                QStringLiteral("Page chargée · attente du catalogue · ") +
                hostText(app.page.sourceURL));
    }
    app.refreshSetup();
}

void pageLoadingChanged(BridgeApp& app, const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // The main frame is leaving its document (or asking for a download, which the
        // engine announces after this): what the document asked to download is not saved.
        ++app.page.pageHost->navigationsStarted;
        app.page.pageHost->downloads.cancelAll();
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        pageFinished(app);
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) {
        return;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        // A server error or an overloaded service may pass; a refusal (4xx) does not.
        const int status = info.errorCode();
        if (status >= 500 || status == 408 || status == 429) {
            pageLoadFailed(app, PageTexts::httpError(status));
        } else if (status >= 400) {
            app.pageError(PageTexts::httpError(status));
        }
        return;
    }
    // -3 is a cancelled load, and every new load cancels the one before.
    constexpr int aborted = -3;
    if (info.errorCode() == aborted) {
        return;
    }
    const bool committed = app.page.pageHost->documentSerial == app.page.loadSerial;
    if (committed) {
        pageLoadFailed(app, PageTexts::loadInterrupted);
        return;
    }
    const NetworkFailure failure =
            info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain
                    ? NetworkFailure::tls
                    : engineNetworkFailure(info.errorCode());
    // A redirect elsewhere stays refused; trying again would meet it again.
    const QString message =
            PageTexts::connectionFailed(app.page.sourceURL, networkFailureText(failure));
    if (failure == NetworkFailure::redirectRefused) {
        app.pageError(message);
    } else {
        pageLoadFailed(app, message);
    }
}

void pageProcessEnded(BridgeApp& app) {
    pageLoadFailed(app, PageTexts::processEnded);
}

void pageDocumentStarted(BridgeApp& app, quint64 serial, const QUrl& address) {
    if (serial == app.page.loadSerial && trusted(address, app.page.sourceURL)) {
        app.page.pageHost->documentSerial = serial;
    }
}

}  // namespace zix
