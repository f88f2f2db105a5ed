#include "app/tracking/window_search_rules.h"

namespace zix {

WindowSearchStep nextWindowSearchStep(const WindowSearchFacts& facts) {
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
    if (!startedNow) {
        return PinnedWindowState::gone;
    }
    // Another start time under the same process number: a new process.
    if (!startedAtPin.isEmpty() && QString::number(*startedNow) != startedAtPin) {
        return PinnedWindowState::gone;
    }
    return PinnedWindowState::hidden;
}

std::optional<CandidateWindow> automaticPick(const std::vector<CandidateWindow>& candidates,
                                             const std::optional<QString>& goneApplicationName) {
    std::optional<CandidateWindow> pick;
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

QString waitingLine(DJSoftware software, const QString& applicationName) {
    if (software != DJSoftware::other) {
        return QStringLiteral("En attente de la fenêtre de ") + name(software) + u'…';
    }
    if (applicationName.isEmpty()) {
        return QStringLiteral("En attente de la fenêtre d’un autre logiciel…");
    }
    return QStringLiteral("En attente de la fenêtre de ") + applicationName + u'…';
}

}  // namespace zix
