#include "app/page/page_policies.h"

#include "app/bridge_app.h"
#include "app/page/page_catalog.h"
#include "app/page/page_events.h"
#include "app/page/page_host.h"
#include "app/page/page_view.h"
#include "app/panel/dialogs.h"
#include "core/display_text.h"
#include "service/bridge_ravererion.h"
#include "service/source_address.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace zix {

QString PageTexts::httpError(int statusCode) {
    return QStringLiteral("Page indisponible (") + QString::number(statusCode) +
           QStringLiteral("). Cliquez Recharger le Sidekar ou associez un nouvel événement.");
}

QString PageTexts::connectionFailed(const QString& host, const QString& reason) {
    return QStringLiteral("Connexion impossible à ") + host + QStringLiteral(" (") + reason +
           QStringLiteral("). Vérifiez Internet et l’adresse du service.");
}

QString hostText(const QUrl& sourceURL) {
    const QString host = sourceURL.host();
    return host.isEmpty() ? QStringLiteral("ZIX RAVERER") : host;
}

NavigationDecision navigationDecision(const QUrl& target, NavigationFrame frame, bool redirect,
                                      const QUrl& sourceURL) {
    if (target.isValid() && !target.isEmpty() && trusted(target, sourceURL)) {
        return {true, std::nullopt};
    }
    if (frame == NavigationFrame::sub) {
        return {false, std::nullopt};
    }
    if (redirect && frame == NavigationFrame::main) {
        return {false, PageTexts::responseRefused};
    }
    return {false, PageTexts::navigationRefused};
}

namespace {

// File names hold at most 255 bytes on Linux file systems; a longer name makes the save
// panel refuse to save. The extension is kept whenever it is short.
QString fittedFileName(const QString& name) {
    constexpr qsizetype maximumBytes = 255;
    if (utf8Length(name) <= maximumBytes) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    const QString base = name.left(name.size() - extension.size());
    const qsizetype budget = maximumBytes - utf8Length(extension);
    // Whole characters only, so that no accent or emoji is split.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, base);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0;
         next = boundaries.toNextBoundary()) {
        bytes += utf8Length(base.mid(kept, next - kept));
        if (bytes > budget) {
            break;
        }
        kept = next;
    }
    return base.left(kept) + extension;
}

}  // namespace

QString downloadFileName(const QString& suggested) {
    QString name = withoutBidiControls(suggested);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    name = fittedFileName(name.trimmed());
    return name.isEmpty() ? QStringLiteral("téléchargement") : name;
}

QStringList libraryFileFilters() {
    return {QStringLiteral("Bibliothèques (*.csv *.tsv *.tab *.txt *.text *.xml *.nml)"),
            QStringLiteral("Texte séparé par des virgules (*.csv)"),
            QStringLiteral("Texte séparé par des tabulations (*.tsv *.tab)"),
            QStringLiteral("Texte brut (*.txt *.text)"),
            QStringLiteral("XML (*.xml)"),
            QStringLiteral("Collection Traktor NML (*.nml)")};
}

QUrl guideURL(const std::optional<QString>& previewOrigin) {
    QUrl guide = BridgeRavererion::site();
    if (previewOrigin) {
        // The development origin serves its own guide beside its demonstration page.
        if (std::optional<QUrl> demo =
                    BridgeRavererion::demoURL(QUrl(*previewOrigin, QUrl::StrictMode))) {
            guide = demo->adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        }
    }
    QString path = guide.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    guide.setPath(path + QStringLiteral("zix-connect-bridge-mac-guide.html"));
    return guide;
}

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
