#include "app/page/page_downloads.h"

#include "app/bridge_app.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "app/panel/dialogs.h"
#include "service/source_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

#include <qcoro/qcorotask.h>

namespace zix {

namespace {

bool stillWaiting(const QPointer<QWebEngineDownloadRequest>& request) {
    return request && request->state() == QWebEngineDownloadRequest::DownloadRequested;
}

// Once a save ends badly, the temporary files it left in its folder go, unless another
// save of ours may still be writing there.
void watchSave(BridgeApp& app, QWebEngineDownloadRequest* download) {
    const QString directory = download->downloadDirectory();
    const QSet<QString> before = intermediateFiles(directory);
    ++app.page.pageHost->downloads.accepted;
    QObject::connect(
            download, &QWebEngineDownloadRequest::isFinishedChanged, &app,
            [self = QPointer<BridgeApp>(&app), download = QPointer(download), directory, before] {
                if (!self || !download || !download->isFinished()) {
                    return;
                }
                DownloadQueue& queue = self->page.pageHost->downloads;
                --queue.accepted;
                if (download->state() == QWebEngineDownloadRequest::DownloadCompleted ||
                    queue.accepted > 0) {
                    return;
                }
                for (const QString& name : intermediateFiles(directory) - before) {
                    QFile::remove(QDir(directory).filePath(name));
                }
            });
}

QCoro::Task<> askForDownloads(QPointer<BridgeApp> self) {
    Dialogs* dialogs = self->platform.dialogs;
    self->page.pageHost->downloads.asking = true;
    while (self && !self->page.pageHost->downloads.waiting.empty()) {
        DownloadQueue& queue = self->page.pageHost->downloads;
        const DownloadQueue::Waiting next = queue.waiting.front();
        queue.waiting.pop_front();
        if (!stillWaiting(next.request)) {
            continue;
        }
        if (next.loadSerial != self->page.loadSerial) {
            next.request->cancel();
            continue;
        }
        FilePanelRequest panel;
        panel.suggestedName = downloadFileName(next.request->suggestedFileName());
        ++queue.panelsShown;
        const std::optional<QString> chosen = co_await dialogs->saveFile(panel);
        if (!self) {
            co_return;
        }
        if (!stillWaiting(next.request)) {
            continue;
        }
        if (next.loadSerial != self->page.loadSerial || !chosen || chosen->isEmpty()) {
            next.request->cancel();
            continue;
        }
        const QFileInfo destination(*chosen);
        next.request->setDownloadDirectory(destination.absolutePath());
        next.request->setDownloadFileName(destination.fileName());
        watchSave(*self, next.request);
        next.request->accept();
    }
    if (self) {
        self->page.pageHost->downloads.asking = false;
    }
}

}  // namespace

void DownloadQueue::cancelAll() {
    for (const Waiting& each : std::exchange(waiting, {})) {
        if (stillWaiting(each.request)) {
            each.request->cancel();
        }
    }
}

void queueDownload(BridgeApp& app, QWebEngineDownloadRequest* download) {
    const QUrl address = download->url();
    DownloadQueue& queue = app.page.pageHost->downloads;
    if (address.isEmpty() || !address.isValid() || !trusted(address, app.page.sourceURL) ||
        queue.waiting.size() >= DownloadQueue::limit) {
        download->cancel();
        return;
    }
    queue.waiting.push_back({download, app.page.loadSerial});
    if (!queue.asking) {
        // Runs until the first panel is shown, then returns: the answer comes as an event.
        askForDownloads(QPointer<BridgeApp>(&app));
    }
}

QSet<QString> intermediateFiles(const QString& directory) {
    const QStringList names =
            QDir(directory).entryList({QStringLiteral(".org.chromium.Chromium.*")},
                                      QDir::Files | QDir::Hidden | QDir::System);
    return QSet<QString>(names.begin(), names.end());
}

}  // namespace zix
