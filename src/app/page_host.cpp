/*
 * Makes the web view once and drives each load of the hosted page. createPageView builds the
 * off-the-record profile, request filter, web channel and page. It then wires their signals to
 * free handler functions. loadPage resets the event state, raises loadSerial, installs scripts
 * that carry that serial, loads the page and arms two single-shot timers. The timer actions,
 * loading-status handlers and documentStarted all compare serials, so anything from an earlier
 * load is ignored. The destructor cuts the page and profile off from the application before their
 * teardown.
 */
#include "app/page_host.h"

#include "app/bridge_app.h"
#include "app/page_events.h"
#include "app/page_policies.h"
#include "app/page_request_filter.h"
#include "app/page_scripts.h"
#include "app/page_view.h"
#include "app/panel_style.h"
#include "service/bridge_ravererion.h"
#include "service/guest_request.h"
#include "service/source_address.h"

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

#include <unistd.h>

namespace zix {

namespace {

// Defaults to the main frame only at document creation; callers turn on sub-frames where needed.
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
    // Cleared first so that scripts from the previous load, with its serial and token, do not
    // stay; after loadDemo resets the token, no authorization script is installed.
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
    // Does nothing if a newer load began, the catalog already gave its key, or the page failed.
    // Otherwise the text depends on pageLoaded: the page loaded but sent no catalog, or the page
    // is still connecting.
    if (app.loadSerial != serial || !app.catalogKey.isEmpty() || app.pageFailed) {
        return;
    }
    app.connectionLabel->setText(app.pageLoaded ? PageTexts::catalogMissing
                                                : PageTexts::connectionTooLong);
    ++app.pageHost->watchReports;
    app.refreshSetup();
}

// The page request's own time-out: no main document within the delay is a failed
// connection, as a request that timed out.
void requestTimedOut(BridgeApp& app, quint64 serial) {
    PageHost& host = *app.pageHost;
    // documentSerial equal to serial means a main document of this load already started, so the
    // connection did not time out.
    if (app.loadSerial != serial || app.pageLoaded || app.pageFailed ||
        host.documentSerial == serial || !host.page) {
        return;
    }
    host.page->triggerAction(QWebEnginePage::Stop);
    app.pageError(PageTexts::connectionFailed(hostText(app.sourceURL)));
}

std::unique_ptr<QTimer> singleShotTimer(BridgeApp* app, void (*action)(BridgeApp&, quint64)) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The QPointer and the app as receiver keep a timer that fires after the app is gone from
    // doing anything. The serial passed is watchSerial read when the timer fires.
    QObject::connect(timer.get(), &QTimer::timeout, app, [self = QPointer<BridgeApp>(app), action] {
        if (self) {
            action(*self, self->pageHost->watchSerial);
        }
    });
    return timer;
}

}  // namespace

void prepareWebEngine() {
    // Only when running as root, and only if the variable is not already set.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

PageHost::PageHost() = default;

PageHost::~PageHost() {
    // Downloads are cancelled before the page's signals are cut, so none survives the host.
    downloads.cancelAll();
    // Nothing the page does while it goes away reaches the application object.
    if (page) {
        // Disconnecting every signal of the page, then detaching it, stops its teardown from
        // reaching the application through a lambda or a navigation decision.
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
    PageHost& host = *pageHost;
    // Built once; later calls return the same widget.
    if (host.view) {
        return host.view;
    }
    // Called before the first profile exists, as the engine reads its environment when it starts.
    prepareWebEngine();
    // Off the record: nothing of the event's pages is kept on disk.
    host.profile = std::make_unique<QWebEngineProfile>();
    host.requestFilter = std::make_unique<PageRequestFilter>();
    // The filter is installed before the page exists, so even the first request passes through it.
    host.profile->setUrlRequestInterceptor(host.requestFilter.get());
    host.bridge = std::make_unique<PageBridge>(this);
    host.channel = std::make_unique<QWebChannel>();
    host.channel->registerObject(QStringLiteral("zixBridge"), host.bridge.get());
    host.page = std::make_unique<SidekarPage>(host.profile.get(), this);
    host.page->setBackgroundColor(PanelColors::pageBackground());
    host.page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The channel lives in the isolated world, the same world where channelScript is injected, so
    // the main world has no qt.webChannelTransport.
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
    connect(host.profile.get(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) {
                // The profile is the panel's own and holds this one page: its page() is not
                // asked, as it may point to a page the engine already let go.
                queueDownload(*this, download);
            });

    // Both timers pass watchSerial to their action, which compares it with loadSerial.
    host.catalogWatch = singleShotTimer(this, catalogWatch);
    host.requestTimer = singleShotTimer(this, requestTimedOut);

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

void BridgeApp::loadPage() {
    // Everything tied to the previous event is cleared before the new load, including the catalog,
    // its matcher, the engine and the inbox state.
    enabled = false;
    catalog.clear();
    catalogMatcher = CatalogMatcher(catalog);
    eventId.clear();
    catalogKey.clear();
    engine.reset();
    ++generation;

    testedDecks.clear();
    audibleConfirmed = false;
    audibleToggle->setChecked(false);
    modePicker->setEnabled(true);
    signalURL.reset();

    inboxItems.clear();
    inboxKnown.clear();
    inboxInitialized = false;
    lastInboxPoll = distantPast;
    if (!token) {
        inboxPicker->clear();
        inboxPicker->addItem(QStringLiteral("Associez un événement pour recevoir les demandes"));
        inboxLabel->setText(QStringLiteral("Demandes invités : associez un événement"));
    }
    refreshRequestsButton();

    // Raised before the scripts are installed, so the injected channel script reports this serial,
    // while documents of older loads report smaller ones and are ignored.
    const quint64 serial = ++loadSerial;
    pageLoaded = false;
    pageFailed = false;

    setLabelColour(connectionLabel, PanelColors::secondary());
    connectionLabel->setText(QStringLiteral("Chargement · ") + hostText(sourceURL));
    refreshSetup();

    PageHost& host = *pageHost;
    // Before createPageView has run, the state is reset but nothing is loaded.
    if (!host.page) {
        return;
    }
    // Downloads asked for by the page that goes are not saved.
    host.downloads.cancelAll();
    installPageScripts(*host.page, serial, token, sourceURL);
    host.page->load(QWebEngineHttpRequest(sourceURL));

    // The watch first: at the same moment its message comes before the time-out's.
    host.watchSerial = serial;
    // start() on a running single-shot timer restarts it, so each load gets full delays.
    host.catalogWatch->start(host.watchDelay);
    host.requestTimer->start(host.requestTimeout);
}

void BridgeApp::reloadSidekar() {
    loadPage();
}

void BridgeApp::loadDemo() {
    token.reset();
    sourceURL = BridgeRavererion::demo();
    loadPage();
}

void BridgeApp::openGuide() {
    QDesktopServices::openUrl(guideURL());
}

void BridgeApp::openLibrary() {
    if (pageHost->page) {
        pageHost->page->runJavaScript(openLibraryScript(), QWebEngineScript::MainWorld);
    }
}

void BridgeApp::pageError(const QString& message) {
    // Also resets the engine and raises generation.
    enabled = false;
    pageFailed = true;
    engine.reset();
    ++generation;
    connectionLabel->setText(message);
    setLabelColour(connectionLabel, PanelColors::systemOrange());
    refreshSetup();
}

void pageFinished(BridgeApp& app) {
    // A success reported after a failure of the same load leaves the failure shown.
    if (app.pageFailed) {
        return;
    }
    app.pageLoaded = true;
    setLabelColour(app.connectionLabel, PanelColors::secondary());
    // The waiting text is shown only while no catalog key has arrived; otherwise the label is left
    // as it is.
    if (app.catalogKey.isEmpty()) {
        app.connectionLabel->setText(QStringLiteral("Page chargée · attente du catalogue · ") +
                                     hostText(app.sourceURL));
    }
    app.refreshSetup();
}

void pageLoadingChanged(BridgeApp& app, const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        pageFinished(app);
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) {
        return;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        // HTTP statuses below 400 are not failures; a 404 shows httpError(404).
        if (info.errorCode() >= 400) {
            app.pageError(PageTexts::httpError(info.errorCode()));
        }
        return;
    }
    // -3 is a cancelled load, and every new load cancels the one before.
    constexpr int aborted = -3;
    if (info.errorCode() == aborted) {
        return;
    }
    // If a document of this load already started, the load was interrupted; otherwise the
    // connection itself failed.
    const bool committed = app.pageHost->documentSerial == app.loadSerial;
    app.pageError(committed ? PageTexts::loadInterrupted
                            : PageTexts::connectionFailed(hostText(app.sourceURL)));
}

void pageProcessEnded(BridgeApp& app) {
    app.pageError(PageTexts::processEnded);
}

void pageDocumentStarted(BridgeApp& app, quint64 serial, const QUrl& address) {
    // Only a document of the current load whose address trusted() accepts against sourceURL marks
    // the load as started.
    if (serial == app.loadSerial && trusted(address, app.sourceURL)) {
        app.pageHost->documentSerial = serial;
    }
}

}  // namespace zix
