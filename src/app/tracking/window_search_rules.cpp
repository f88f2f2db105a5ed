/*
 * Pure rules for the repeated window search, each depending only on its arguments. One rule
 * decides what a timer firing does and another judges whether a missing pinned window can still
 * exist. A third picks the single candidate the search may pin alone, a fourth finds the single
 * known DJ software on screen, and the last builds the waiting line.
 */
#include "app/tracking/window_search_rules.h"

namespace zix {

WindowSearchStep nextWindowSearchStep(const WindowSearchFacts& facts) {
    // Skipped while the previous search still waits or a capture job runs; the next firing tries
    // again.
    if (facts.searchRunning || facts.busy) {
        return WindowSearchStep::skip;
    }
    return facts.pinned ? WindowSearchStep::lookUpPinned : WindowSearchStep::listCandidates;
}

PinnedWindowState pinnedWindowState(bool listed, const QString& startedAtPin,
                                    std::optional<qint64> startedNow) {
    if (listed) {
        return PinnedWindowState::shown;
    }
    // No process now runs under the pinned process number: the application quit.
    if (!startedNow) {
        return PinnedWindowState::gone;
    }
    // Another start time under the same process number: a new process.
    if (!startedAtPin.isEmpty() && QString::number(*startedNow) != startedAtPin) {
        // With a launch time recorded at pinning, for example "1000", a live process started at
        // 2000 is a relaunch and gives gone, while 1000 gives hidden. An empty text cannot prove a
        // relaunch, so it falls through to hidden.
        return PinnedWindowState::gone;
    }
    return PinnedWindowState::hidden;
}

std::optional<CandidateWindow> automaticPick(const std::vector<CandidateWindow>& candidates,
                                             const std::optional<QString>& goneApplicationName) {
    std::optional<CandidateWindow> pick;
    // When a gone application is named, only its windows count. The first counted window is kept,
    // and a second makes the result empty.
    for (const CandidateWindow& window : candidates) {
        if (goneApplicationName &&
            (!window.owningApplication ||
             window.owningApplication->applicationName != *goneApplicationName)) {
            continue;
        }
        if (pick) {
            return std::nullopt;  // several: the DJ chooses
        }
        pick = window;
    }
    return pick;
}

std::optional<ShownSoftware> onlyShownSoftware(const std::vector<CandidateWindow>& windows) {
    std::optional<ShownSoftware> shown;
    for (const CandidateWindow& window : windows) {
        if (!window.owningApplication) {
            continue;
        }
        const OwningApplication& application = *window.owningApplication;
        for (DJSoftware software : allSoftware()) {
            if (software == DJSoftware::other ||
                !accepts(software, application.applicationName, application.bundleIdentifier)) {
                continue;
            }
            if (shown) {
                return std::nullopt;  // several: the DJ chooses
            }
            shown = ShownSoftware{software, window};
            // One window counts once even when several profiles accept it; a second window of any
            // known software gives nothing.
            break;
        }
    }
    return shown;
}

QString waitingLine(DJSoftware software, const QString& applicationName) {
    // A known software is named by itself, whatever application name is passed.
    if (software != DJSoftware::other) {
        return QStringLiteral("En attente de la fenêtre de ") + name(software) + u'…';
    }
    if (applicationName.isEmpty()) {
        return QStringLiteral("En attente de la fenêtre d’un autre logiciel…");
    }
    return QStringLiteral("En attente de la fenêtre de ") + applicationName + u'…';
}

}  // namespace zix
