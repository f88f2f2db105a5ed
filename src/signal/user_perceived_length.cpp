/*
 * Each boundary after the start closes one grapheme cluster, so "ab" gives 2. Empty text gives 0
 * without building a finder.
 */
#include "signal/user_perceived_length.h"

#include <QTextBoundaryFinder>

namespace zix {

int userPerceivedLength(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

}  // namespace zix
