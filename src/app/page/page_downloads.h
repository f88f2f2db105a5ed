#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <deque>

class QWebEngineDownloadRequest;

namespace zix {

class BridgeApp;

// Downloads the page asks for wait here for the DJ's answer, one save panel at a time and
// without a nested event loop: a request may vanish while the panel is open, and one made
// for an earlier load is cancelled rather than saved.
struct DownloadQueue {
    struct Waiting {
        QPointer<QWebEngineDownloadRequest> request;
        quint64 loadSerial = 0;
    };
    // Requests beyond this many waiting are cancelled at once.
    static constexpr std::size_t limit = 4;

    std::deque<Waiting> waiting;
    bool asking = false;
    int accepted = 0;     // saves in progress
    int panelsShown = 0;  // save panels asked for since start

    // Cancels every waiting request.
    void cancelAll();
};

// Queues a download of the trusted origin (others are cancelled) and asks for it in turn.
void queueDownload(BridgeApp& app, QWebEngineDownloadRequest* download);

// The web engine's temporary file names, left behind by interrupted saves.
QSet<QString> intermediateFiles(const QString& directory);

}  // namespace zix
