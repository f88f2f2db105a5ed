#include "capture/windows/chooser_item.h"

namespace zix {

namespace {

constexpr int maximumTitleLength = 100;

// The first characters of a text, never splitting a surrogate pair.
QString firstCharacters(const QString& text, int count) {
    QString cut;
    int taken = 0;
    for (qsizetype i = 0; i < text.size() && taken < count; ++i, ++taken) {
        cut += text.at(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            cut += text.at(++i);
        }
    }
    return cut;
}

}  // namespace

QString chooserItemTitle(const CandidateWindow& window) {
    const QString application = window.owningApplication ? window.owningApplication->applicationName
                                                         : QStringLiteral("Application");
    const QString title = window.title && !window.title->isEmpty()
                                  ? firstCharacters(*window.title, maximumTitleLength)
                                  : QStringLiteral("Fenêtre sans titre");
    return application + QStringLiteral(" · ") + title + QStringLiteral(" · #") +
           QString::number(window.windowID);
}

QStringList chooserItemTitles(const std::vector<CandidateWindow>& windows) {
    QStringList titles;
    for (const CandidateWindow& window : windows) {
        titles << chooserItemTitle(window);
    }
    return titles;
}

}  // namespace zix
