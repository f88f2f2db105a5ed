#pragma once

#include "core/catalog_matcher.h"
#include "core/catalog_track.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace zix {

struct PageHost;

// What the page flows own: the page's address and access, its load, and the catalog it sent.
struct PageState {
    QUrl sourceURL;
    std::optional<QString> token;
    bool pageLoaded = false;
    bool pageFailed = false;
    quint64 loadSerial = 0;
    QString eventId;
    QString catalogKey;
    std::vector<CatalogTrack> catalog;
    CatalogMatcher catalogMatcher;
    // Automatic recovery (page_recovery.h).
    int automaticReloads = 0;  // failed loads since the last catalog or the DJ's reload
    int failedChecks = 0;      // service calls failed in a row
    bool serviceUnreachable = false;
    bool resumeTracking = false;  // tracking was on when the page or the service failed
    // The page view's own parts (page_host.h).
    std::unique_ptr<PageHost> pageHost;

    PageState();
    ~PageState();
    PageState(const PageState&) = delete;
    PageState& operator=(const PageState&) = delete;
};

}  // namespace zix
