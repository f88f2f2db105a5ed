#pragma once

#include "app/page/page_downloads.h"
#include "app/page/page_message_pacing.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace zix {

class PageBridge;
class PageRequestFilter;
class SidekarPage;

// A click on a file input of the main frame, reported by the page's isolated world.
struct FileInputClick {
    QUrl address;                                // the main frame's address at the click
    std::chrono::steady_clock::time_point when;  // when the report arrived
};

// The page view's own parts, owned by the application object and filled when the page view
// is built. The profile is declared first so that it outlives the page.
struct PageHost {
    PageHost();
    ~PageHost();

    std::unique_ptr<PageRequestFilter> requestFilter;  // outlives the profile that uses it
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<PageBridge> bridge;
    std::unique_ptr<QWebChannel> channel;
    std::unique_ptr<SidekarPage> page;  // goes first, before its channel and profile
    QPointer<QWebEngineView> view;      // owned by the panel

    // The request time-out and the catalog watch, after each load request.
    std::chrono::milliseconds requestTimeout{25000};
    std::chrono::milliseconds watchDelay{25000};
    // One of each at a time: a new load restarts them.
    std::unique_ptr<QTimer> requestTimer;
    std::unique_ptr<QTimer> catalogWatch;
    quint64 watchSerial = 0;
    // The automatic reload after a failure, and the service health check of a loaded page.
    std::unique_ptr<QTimer> retryTimer;
    std::unique_ptr<QTimer> healthTimer;
    std::chrono::milliseconds healthInterval{15000};
    std::chrono::milliseconds healthTimeout{10000};
    bool healthCheckRunning = false;
    int watchReports = 0;  // watch messages shown since start
    int messagesSeen = 0;  // bodies posted by the page, before any check
    MessagePacing messagePacing;

    // The load whose main document arrived (its serial), so a later failure is one of a
    // committed load.
    quint64 documentSerial = 0;
    // Main-frame navigations started since start, the page's own reloads and navigations
    // included: each one leaves the document before, unless it turns into a download.
    quint64 navigationsStarted = 0;
    std::optional<FileInputClick> lastFileInputClick;
    // When a sub-frame last reported a click on one of its file inputs.
    std::optional<std::chrono::steady_clock::time_point> lastFrameFileInputClick;
    DownloadQueue downloads;
};

}  // namespace zix
