#pragma once

#include "core/catalog_track.h"
#include "core/ocr_line.h"

#include <QHash>
#include <QString>

#include <memory>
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

    // How many distinct texts are filed; none for an empty catalog.
    qsizetype keyCount() const { return index_->chains.size(); }
    bool isEmpty() const { return index_->chains.isEmpty(); }

    // Copies share one index; two matchers built separately never do, even from equal
    // catalogs, so this tells whether a reading was made against the same catalog.
    const void* identity() const { return index_.get(); }

    // Calls visit(entry) for each entry filed under the text, in catalog order; visit
    // returns false to stop.
    template <typename Visit>
    void forEachUnder(const QString& text, Visit&& visit) const {
        const auto chain = index_->chains.constFind(text);
        if (chain == index_->chains.constEnd()) {
            return;
        }
        for (quint32 posting = chain->first; posting != noPosting;
             posting = index_->postings[posting].next) {
            if (!visit(index_->entries[index_->postings[posting].entry])) {
                return;
            }
        }
    }

    // The entries filed under the text, in catalog order (a copy).
    std::vector<Entry> entriesUnder(const QString& text) const;

private:
    static constexpr quint32 noPosting = 0xffffffffu;
    // One entry filed under one text, chained to the next entry under the same text.
    struct Posting {
        quint32 entry;
        quint32 next;
    };
    // The postings of one text: where its chain starts and ends.
    struct Chain {
        quint32 first;
        quint32 last;
    };
    // Flat arrays and one index-valued hash: a 20,000-track catalog is built and freed
    // with a few large allocations instead of one per text and entry.
    struct Index {
        std::vector<Entry> entries;
        std::vector<Posting> postings;
        QHash<QString, Chain> chains;

        void file(QString text, quint32 entry);
    };

    // Shared by copies: the tracking loop copies the matcher for every frame it reads.
    std::shared_ptr<const Index> index_;
};

// The one catalog track that the lines of a deck show, or nothing.
std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher);
std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const std::vector<CatalogTrack>& catalog);

// The positions of the lines that show the track: each line taking part whose text alone,
// less a presentation suffix, or joined with its neighbour is the track's title, artist
// or both.
std::vector<size_t> linesShowing(const std::vector<OCRLine>& lines, const CatalogTrack& track);

}  // namespace zix
