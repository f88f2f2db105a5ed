#pragma once

#include "capture/windows/window_source.h"
#include "profiles/dj_software.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace zix {

// The repeated window search: what one firing does, whether a pinned window that is not
// listed can still exist, and which candidate the search pins by itself.

// What is known when the search timer fires.
struct WindowSearchFacts {
    bool searchRunning = false;  // the previous search is still waiting
    bool busy = false;           // a capture job runs (cycle, profile, editor, chooser)
    bool pinned = false;         // a window is pinned, found or not
};

enum class WindowSearchStep {
    skip,            // try again at the next firing
    lookUpPinned,    // see whether the pinned window is still there
    listCandidates,  // no window pinned: look for one
};

WindowSearchStep nextWindowSearchStep(const WindowSearchFacts& facts);

// Where a pinned window stands once the lookup has answered.
enum class PinnedWindowState {
    shown,   // listed: nothing to do
    hidden,  // not listed, but its process runs as when it was pinned: it may come back
    gone,    // its application quit or was relaunched: the window no longer exists
};

// `startedAtPin` is the launch time text taken when the window was pinned ("" when it was
// unknown); `startedNow` the launch time of the process that owned it, nothing when no
// such process runs.
PinnedWindowState pinnedWindowState(bool listed, const QString& startedAtPin,
                                    std::optional<qint64> startedNow);

// The candidate the search pins without asking: the only one; when it replaces a window
// that is gone, the only one of that window's application, so that a relaunched DJ
// application is found again and nothing else takes its place.
std::optional<CandidateWindow> automaticPick(const std::vector<CandidateWindow>& candidates,
                                             const std::optional<QString>& goneApplicationName);

// A known DJ software (any but the generic one) and the window it shows.
struct ShownSoftware {
    DJSoftware software;
    CandidateWindow window;
};

// Among all on-screen windows, the only one that a known DJ software shows; nothing when
// none or several do, so that a guess never picks among DJ applications.
std::optional<ShownSoftware> onlyShownSoftware(const std::vector<CandidateWindow>& windows);

// The window line while the search waits: "En attente de la fenêtre de Mixxx…". The generic
// software waits for the application it lost when it knows it, else for "un autre logiciel".
QString waitingLine(DJSoftware software, const QString& applicationName);

}  // namespace zix
