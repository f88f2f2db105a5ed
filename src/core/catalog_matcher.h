#pragma once

#include "core/catalog_track.h"
#include "core/ocr_line.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace zix {

// Immutable index of one catalog: normalised visible texts to the tracks they show.
class CatalogMatcher {
public:
    struct Entry {
        CatalogTrack track;
        QString title;   // musicText of the title, never empty
        QString artist;  // musicText of the artist, never empty
        // Another title by the same artist begins or ends with this one ("Intro" and
        // "Introduction", a title and its "(Live)" version): a cut line could show it.
        bool shorterThanAnotherTitle = false;
    };

    explicit CatalogMatcher(const std::vector<CatalogTrack>& catalog = {});

    const QHash<QString, std::vector<Entry>>& byVisible() const { return byVisible_; }

private:
    QHash<QString, std::vector<Entry>> byVisible_;
};

// The one catalog track that the lines of a deck show, or nothing.
std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher);
std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const std::vector<CatalogTrack>& catalog);

}  // namespace zix
