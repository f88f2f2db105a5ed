#include "app/page/page_downloads.h"

#include "app/bridge_app.h"
#include "app/page/download_staging.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "app/page/page_request_filter.h"
#include "app/panel/dialogs.h"
#include "service/source_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace zix {

namespace {

bool transferAlive(const QPointer<QWebEngineDownloadRequest>& request) {
    if (!request) {
        return false;
    }
    const auto state = request->state();
    return state != QWebEngineDownloadRequest::DownloadCancelled &&
           state != QWebEngineDownloadRequest::DownloadInterrupted;
}

// Stops a staged transfer and removes what it wrote.
void discard(const DownloadQueue::Waiting& each) {
    if (each.request && !each.request->isFinished()) {
        each.request->cancel();
    }
    QFile::remove(each.staged);
}

bool awaitingChoice(const DownloadQueue& queue, const QWebEngineDownloadRequest* download) {
    return queue.asked == download ||
           std::any_of(queue.waiting.begin(), queue.waiting.end(),
                       [download](const auto& each) { return each.request == download; });
}

qint64 bytesAwaitingChoice(const DownloadQueue& queue) {
    qint64 total = queue.asked ? queue.asked->receivedBytes() : 0;
    for (const DownloadQueue::Waiting& each : queue.waiting) {
        total += each.request ? each.request->receivedBytes() : 0;
    }
    return total;
}

// Until the DJ chooses a place, a transfer stays paused; whatever the engine still writes
// meanwhile is held to the queue's bound.
void holdUntilChosen(DownloadQueue& queue, QWebEngineDownloadRequest* download) {
    if (!awaitingChoice(queue, download) || download->isFinished()) {
        return;
    }
    if (bytesAwaitingChoice(queue) > queue.stagingBound) {
        download->cancel();
    } else if (!download->isPaused()) {
        download->pause();
    }
}

// One transfer fewer; with none left, nothing in the staging folder is still needed (the
// engine may leave temporary files of interrupted transfers there).
void settled(DownloadQueue& queue) {
    if (--queue.accepted > 0 || !queue.staging) {
        return;
    }
    const QDir staging(queue.staging->path());
    for (const QString& name : staging.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile::remove(staging.filePath(name));
    }
}

// Once the transfer has ended, its file goes to the DJ's destination, or away.
void placeWhenFinished(BridgeApp& app, const DownloadQueue::Waiting& each,
                       const QString& destination) {
    const auto place = [self = QPointer<BridgeApp>(&app), each, destination] {
        if (!each.request || !each.request->isFinished()) {
            return false;
        }
        if (each.request->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            // The save panel asked before replacing an existing file.
            QFile::remove(destination);
            if (!QFile::rename(each.staged, destination)) {
                QFile::remove(each.staged);
            }
        } else {
            discard(each);
        }
        if (self) {
            settled(self->page.pageHost->downloads);
        }
        return true;
    };
    if (place()) {
        return;
    }
    QObject::connect(each.request, &QWebEngineDownloadRequest::isFinishedChanged, &app, place);
}

// Neither the DJ nor the page has left the document that asked.
bool stillOnItsDocument(const BridgeApp& app, const DownloadQueue::Waiting& each) {
    return each.loadSerial == app.page.loadSerial &&
           each.document == app.page.pageHost->navigationsStarted;
}

// Whether one more save panel fits in the last minute, counting those waiting their turn.
bool panelAllowed(DownloadQueue& queue, double now) {
    while (!queue.recentPanels.empty() &&
           now - queue.recentPanels.front() >= DownloadQueue::minute) {
        queue.recentPanels.pop_front();
    }
    return queue.recentPanels.size() + queue.waiting.size() < DownloadQueue::panelsPerMinute;
}

QCoro::Task<> askForDownloads(QPointer<BridgeApp> self) {
    Dialogs* dialogs = self->platform.dialogs;
    self->page.pageHost->downloads.asking = true;
    while (self && !self->page.pageHost->downloads.waiting.empty()) {
        DownloadQueue& queue = self->page.pageHost->downloads;
        const DownloadQueue::Waiting next = queue.waiting.front();
        queue.waiting.pop_front();
        if (!transferAlive(next.request) || !stillOnItsDocument(*self, next)) {
            discard(next);
            settled(queue);
            continue;
        }
        FilePanelRequest panel;
        panel.suggestedName = downloadFileName(next.request->suggestedFileName());
        ++queue.panelsShown;
        queue.recentPanels.push_back(self->platform.uptime());
        queue.asked = next.request;
        const std::optional<QString> chosen = co_await dialogs->saveFile(panel);
        if (!self) {
            discard(next);
            co_return;
        }
        self->page.pageHost->downloads.asked.clear();
        if (!transferAlive(next.request) || !stillOnItsDocument(*self, next) || !chosen ||
            chosen->isEmpty()) {
            discard(next);
            settled(self->page.pageHost->downloads);
            continue;
        }
        next.request->resume();
        placeWhenFinished(*self, next, QFileInfo(*chosen).absoluteFilePath());
    }
    if (self) {
        self->page.pageHost->downloads.asking = false;
    }
}

}  // namespace

DownloadQueue::DownloadQueue() = default;
DownloadQueue::~DownloadQueue() = default;

void DownloadQueue::cancelAll() {
    for (const Waiting& each : std::exchange(waiting, {})) {
        discard(each);
        settled(*this);
    }
}

void queueDownload(BridgeApp& app, QWebEngineDownloadRequest* download) {
    const QUrl address = download->url();
    DownloadQueue& queue = app.page.pageHost->downloads;
    if (!queue.staging) {
        queue.staging = std::make_unique<DownloadStaging>(
                queue.stagingRoot.isEmpty() ? DownloadStaging::defaultRoot() : queue.stagingRoot);
    }
    // The document that started it, which the page may have left since; and while a load
    // is under way, a request can only come from the document being replaced.
    const quint64 document = app.page.pageHost->requestFilter->documentThatAsked(address).value_or(
            app.page.pageHost->navigationsStarted);
    if (document != app.page.pageHost->navigationsStarted || !app.page.pageLoaded ||
        address.isEmpty() || !address.isValid() || !trusted(address, app.page.sourceURL) ||
        queue.waiting.size() >= DownloadQueue::limit ||
        !panelAllowed(queue, app.platform.uptime()) || !queue.staging->isValid()) {
        download->cancel();
        return;
    }
    // Accepted now, or the engine drops it, and paused at once: nothing more is written
    // before the DJ's choice below.
    const QString name = QString::number(download->id());
    download->setDownloadDirectory(queue.staging->path());
    download->setDownloadFileName(name);
    download->accept();
    download->pause();
    ++queue.accepted;
    queue.waiting.push_back({download, app.page.loadSerial, app.page.pageHost->navigationsStarted,
                             queue.staging->filePath(name)});
    QObject::connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, &app,
                     [self = QPointer<BridgeApp>(&app), download] {
                         if (self) {
                             holdUntilChosen(self->page.pageHost->downloads, download);
                         }
                     });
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
