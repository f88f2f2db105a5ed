#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <QTemporaryDir>

#include <deque>
#include <memory>

class QWebEngineDownloadRequest;

namespace zix {

class BridgeApp;

// Downloads the page asks for. The engine drops a request not accepted while it announces
// it, and the save panel answers later: each one is accepted at once into a private staging
// folder, then moved where the DJ says (or deleted) once both the panel and the transfer are
// done. One save panel at a time, without a nested event loop: a request may vanish while
// the panel is open, and one made for an earlier load is cancelled rather than saved.
struct DownloadQueue {
    struct Waiting {
        QPointer<QWebEngineDownloadRequest> request;
        quint64 loadSerial = 0;
        QString staged;  // where the transfer writes
    };
    // Requests beyond this many waiting, or beyond this many and one more since the panels
    // began, are cancelled at once.
    static constexpr std::size_t limit = 4;

    std::deque<Waiting> waiting;
    bool asking = false;
    int accepted = 0;          // transfers in progress or not yet placed
    std::size_t admitted = 0;  // accepted since the queue was last idle
    int panelsShown = 0;       // save panels asked for since start
    std::unique_ptr<QTemporaryDir> staging;

    // Cancels every waiting request and deletes what it wrote.
    void cancelAll();
};

// Accepts a download of the trusted origin into the staging folder (others are cancelled)
// and asks the DJ where it goes, in turn.
void queueDownload(BridgeApp& app, QWebEngineDownloadRequest* download);

// The web engine's temporary file names, left behind by interrupted saves.
QSet<QString> intermediateFiles(const QString& directory);

}  // namespace zix
