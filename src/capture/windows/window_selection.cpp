/*
 * Filters, orders and re-finds the windows of one DJ software. matchingWindows tells the source
 * which software is wanted, lists its windows and passes them through candidateWindows for the
 * panel's list. When the DJ picks a window, windowIdentity and processStartedText give what is
 * kept. selectedWindow later checks that text against the process again and rescans the listing
 * for a window with that identity that still qualifies. Its two failures carry djWindowErrorDomain
 * codes 1 and 2.
 */
#include "capture/windows/window_selection.h"

#include <algorithm>

namespace zix {

namespace {

constexpr double minimumWidth = 250;
constexpr double minimumHeight = 150;

ErrorValue windowNotFound() {
    return {djWindowErrorDomain, 1,
            QStringLiteral("La fenêtre DJ choisie n’est plus affichée à l’écran.")};
}

ErrorValue applicationRelaunched() {
    return {djWindowErrorDomain, 2,
            QStringLiteral("Le logiciel DJ a été relancé depuis le choix de sa fenêtre.")};
}

}  // namespace

bool qualifies(const CandidateWindow& window) {
    return window.windowLayer == 0 && window.frame.width() > minimumWidth &&
           window.frame.height() > minimumHeight && window.owningApplication.has_value();
}

QString applicationID(const OwningApplication& application) {
    if (!application.bundleIdentifier.isEmpty()) {
        return application.bundleIdentifier;
    }
    return QStringLiteral("process:") + QString::number(application.processID);
}

std::optional<DJWindowIdentity> windowIdentity(const CandidateWindow& window) {
    if (!window.owningApplication) {
        return std::nullopt;
    }
    return DJWindowIdentity{window.windowID, window.owningApplication->processID,
                            applicationID(*window.owningApplication)};
}

std::vector<CandidateWindow> candidateWindows(
        const std::vector<CandidateWindow>& listed, qint32 ownProcessID,
        const std::function<bool(const OwningApplication&)>& accepted) {
    std::vector<CandidateWindow> kept;
    for (const CandidateWindow& window : listed) {
        const auto& owner = window.owningApplication;
        // The owner test comes first, so the sort below can dereference owningApplication without
        // checking it. Windows of this very process are never offered.
        if (owner && owner->processID != ownProcessID && qualifies(window) && accepted(*owner)) {
            kept.push_back(window);
        }
    }
    // QString's operator< compares UTF-16 code units; compare code points so that
    // characters beyond the basic plane sort where they belong.
    const auto codePointLess = [](const QString& a, const QString& b) {
        // Example: U+1F3B5 is stored as the surrogates D83C DF75 and U+FF21 as FF21; comparing
        // UTF-16 units puts U+1F3B5 first (D83C < FF21), while comparing these code points puts
        // U+FF21 first.
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    };
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const CandidateWindow& a, const CandidateWindow& b) {
                         const QString& nameA = a.owningApplication->applicationName;
                         const QString& nameB = b.owningApplication->applicationName;
                         if (nameA != nameB) {
                             return codePointLess(nameA, nameB);
                         }
                         // Windows of the same application keep a fixed order by window number.
                         // stable_sort leaves only fully equal pairs in listing order.
                         return a.windowID < b.windowID;
                     });
    return kept;
}

Result<std::vector<CandidateWindow>> matchingWindows(WindowSource& source, DJSoftware software) {
    // Called before listing, so that a window whose sharing a portal-backed source restarts here
    // is already in the list read next.
    source.wantSoftware(software);
    Result<std::vector<CandidateWindow>> listed = source.shareableWindows();
    if (!listed) {
        return listed.error();
    }
    return candidateWindows(
            listed.value(), source.ownProcessID(), [software](const OwningApplication& owner) {
                return acceptsApplication(software, owner.applicationName, owner.bundleIdentifier);
            });
}

QString processStartedText(WindowSource& source, qint32 processID) {
    const std::optional<qint64> started = source.launchTimeMs(processID);
    return started ? QString::number(*started) : QString();
}

Result<CandidateWindow> selectedWindow(WindowSource& source, const DJWindowIdentity& target,
                                       const QString& processStarted) {
    // An exited process gives "", which differs from any stored text, so it is reported as a
    // relaunch before any listing is done.
    if (!processStarted.isEmpty() &&
        processStartedText(source, target.processID) != processStarted) {
        return applicationRelaunched();
    }
    Result<std::vector<CandidateWindow>> listed = source.shareableWindows();
    if (!listed) {
        return listed.error();
    }
    for (const CandidateWindow& window : listed.value()) {
        const std::optional<DJWindowIdentity> identity = windowIdentity(window);
        // qualifies is checked again, so a window that has shrunk to 250×150 points or less, or
        // has left layer 0, counts as not found.
        if (identity &&
            target.matches(identity->windowID, identity->processID, identity->applicationID) &&
            qualifies(window)) {
            return window;
        }
    }
    return windowNotFound();
}

}  // namespace zix
