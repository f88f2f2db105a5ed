/*
 * Builds the labels of the window chooser, one per window in the given order, from the owning
 * application's name, a title cut to 100 characters and the window number.
 */
#include "capture/windows/chooser_item.h"

#include "core/display_text.h"

#include <QTextBoundaryFinder>

namespace zix {

namespace {

constexpr int maximumTitleLength = 100;

// The first characters of a text, counted as the reader sees them (grapheme clusters).
QString firstCharacters(const QString& text, int count) {
    // Each boundary step passes one grapheme cluster, so for "Déjà" and a count of 2 the position
    // after two steps gives "Dé".
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && boundaries.toNextBoundary() >= 0) {
        ++taken;
    }
    // With fewer clusters than count, toNextBoundary fails before the loop ends, and the text is
    // returned whole.
    return taken < count ? text : text.left(boundaries.position());
}

}  // namespace

QString chooserItemTitle(const CandidateWindow& window) {
    const QString application = window.owningApplication ? window.owningApplication->applicationName
                                                         : QStringLiteral("Application");
    // An empty title counts as missing, just like an absent one.
    const QString title = window.title && !window.title->isEmpty()
                                  ? firstCharacters(*window.title, maximumTitleLength)
                                  : QStringLiteral("Fenêtre sans titre");
    // Titles and names come from other programs: no bidirectional controls.
    return withoutBidiControls(application + QStringLiteral(" · ") + title) +
           QStringLiteral(" · #") + QString::number(window.windowID);
}

QStringList chooserItemTitles(const std::vector<CandidateWindow>& windows) {
    QStringList titles;
    for (const CandidateWindow& window : windows) {
        titles << chooserItemTitle(window);
    }
    return titles;
}

}  // namespace zix
