#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <memory>

class QWebEngineDownloadRequest;

namespace zix {

class BridgeApp;
class DownloadStaging;

// Downloads the page asks for. The engine drops a request not accepted while it announces
// it, and the save panel answers later: each one is accepted at once into a private staging
// folder and paused there until the DJ chooses a place, then resumed and moved there (or
// deleted) once both the panel and the transfer are done. What the engine writes before the
// pause holds is bounded. One save panel at a time, without a nested event loop: a request
// may vanish while the panel is open, and one made by a document the page has left (the
// DJ's reload, or the page's own reload or navigation) is cancelled rather than saved. A
// page that reloads itself to ask again still gets only a few panels a minute.
struct DownloadQueue {
    DownloadQueue();
    ~DownloadQueue();

    struct Waiting {
        QPointer<QWebEngineDownloadRequest> request;
        quint64 loadSerial = 0;
        quint64 document = 0;  // the page's document that asked (PageHost::navigationsStarted)
        QString staged;        // where the transfer writes
    };
    // Requests beyond this many waiting are cancelled at once.
    static constexpr std::size_t limit = 2;
    // Save panels in any minute, those waiting for their turn included; only the DJ's own
    // loads start the count again. Requests beyond are cancelled at once.
    static constexpr std::size_t panelsPerMinute = 3;
    static constexpr double minute = 60.0;  // seconds of the application's uptime

    // What downloads not yet placed by the DJ may hold in the staging folder, in all: the one
    // that would pass it is cancelled.
    qint64 stagingBound = 64LL << 20;
    // Where staging folders go (download_staging.h).
    QString stagingRoot;

    std::deque<Waiting> waiting;
    QPointer<QWebEngineDownloadRequest> asked;  // the one whose save panel is open
    bool asking = false;
    int accepted = 0;                 // transfers in progress or not yet placed
    std::deque<double> recentPanels;  // when each save panel of the last minute was shown
    int panelsShown = 0;              // save panels asked for since start
    std::unique_ptr<DownloadStaging> staging;

    // Cancels every waiting request and deletes what it wrote.
    void cancelAll();
};

// Accepts a download of the trusted origin into the staging folder (others are cancelled)
// and asks the DJ where it goes, in turn.
void queueDownload(BridgeApp& app, QWebEngineDownloadRequest* download);

// The web engine's temporary file names, left behind by interrupted saves.
QSet<QString> intermediateFiles(const QString& directory);

}  // namespace zix
