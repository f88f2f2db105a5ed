#pragma once

#include "core/catalog_track.h"
#include "core/ocr_line.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zix {

// Immutable index of one catalog: normalised visible texts to the tracks they show.
class CatalogMatcher {
public:
    struct Entry {
        CatalogTrack track;
        QString title;   // musicText of the title, never empty
        QString artist;  // musicText of the artist, never empty
        // elidedMusicText of the title and artist: the same texts when neither holds an
        // apostrophe.
        QString elidedTitle;
        QString elidedArtist;
        // Another title by the same artist begins ("Intro" and "Introduction", a title and
        // its "(Live)" version) or ends with this one, with or without apostrophes: a line
        // cut at its end (or start) could show it.
        bool beginsAnotherTitle = false;
        bool endsAnotherTitle = false;
        // Another track has the same title and artist once apostrophes are dropped ("Don’t"
        // and "Dont"): a reading that lost its apostrophe cannot tell which it shows.
        bool elidedTwin = false;

        // Whether dropping apostrophes changes the title or the artist.
        bool elides() const { return elidedTitle != title || elidedArtist != artist; }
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
        visitChain(*index_, index_->chains, text, std::forward<Visit>(visit));
    }

    // The entries filed under the text, in catalog order (a copy).
    std::vector<Entry> entriesUnder(const QString& text) const;

    // Calls visit(entry) for each entry whose title and artist with apostrophes dropped give
    // the text (elidedMusicText of the title, the artist or both joined), in catalog order
    // among those that hold an apostrophe, then among those that hold none.
    template <typename Visit>
    void forEachElidedUnder(const QString& text, Visit&& visit) const {
        forEachElidedIn(*index_, text, std::forward<Visit>(visit));
    }

    // Whether any track's title or artist holds an apostrophe.
    bool hasElisions() const { return !index_->elidedChains.isEmpty(); }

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
        // The texts without apostrophes of the entries whose texts hold one.
        QHash<QString, Chain> elidedChains;

        void file(QHash<QString, Chain>& into, QString text, quint32 entry);
    };

    template <typename Visit>
    static void visitChain(const Index& index, const QHash<QString, Chain>& chains,
                           const QString& text, Visit&& visit) {
        const auto chain = chains.constFind(text);
        if (chain == chains.constEnd()) {
            return;
        }
        for (quint32 posting = chain->first; posting != noPosting;
             posting = index.postings[posting].next) {
            if (!visit(index.entries[index.postings[posting].entry])) {
                return;
            }
        }
    }

    template <typename Visit>
    static void forEachElidedIn(const Index& index, const QString& text, Visit&& visit) {
        bool going = true;
        visitChain(index, index.elidedChains, text, [&](const Entry& entry) {
            going = visit(entry);
            return going;
        });
        if (!going) {
            return;
        }
        visitChain(index, index.chains, text, [&](const Entry& entry) {
            // Filed above under its texts without apostrophes.
            return entry.elides() || visit(entry);
        });
    }

    static void markElidedTwins(Index& index);

    // Shared by copies: the tracking loop copies the matcher for every frame it reads.
    std::shared_ptr<const Index> index_;
};

// The one catalog track that the lines of a deck show, or nothing. When no track shows, the
// lines are compared once more with apostrophes dropped on both sides (recognition often
// loses the apostrophe of an elision, "Lété indien"), again as whole texts; a track whose
// texts without apostrophes are another track's is never found that way.
std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher);
std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const std::vector<CatalogTrack>& catalog);

// What the lines show: the one track, or whether they show several (and so none).
struct MatchOutcome {
    std::optional<CatalogTrack> track;
    bool ambiguous = false;
};
MatchOutcome matchOutcome(const std::vector<OCRLine>& lines, const CatalogMatcher& matcher);

// The positions of the lines that show the track: each line taking part whose text alone,
// less a presentation suffix, or joined with its neighbour is the track's title, artist
// or both, with or without apostrophes.
std::vector<size_t> linesShowing(const std::vector<OCRLine>& lines, const CatalogTrack& track);

}  // namespace zix
