#pragma once

#include "core/catalog_matcher.h"
#include "core/deck_observation.h"
#include "core/detection.h"
#include "core/ocr_line.h"
#include "profiles/content_layout.h"
#include "profiles/preflight.h"

#include <QImage>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zix {

// One automatic profile's search over one captured frame: the candidate layouts, the whole
// window's lines and the decks they show, the readings already made, the pixel fingerprints
// of candidates that showed nothing, and the scoring that keeps the best layout. It touches
// no application state: what it reads and asks goes through its hooks.
class ProfileSearch {
public:
    using Observations = std::optional<std::vector<DeckObservation>>;
    using Reader = std::function<QCoro::Task<Observations>(const DeckLayout&)>;

    struct Inputs {
        QImage image;
        quint32 windowID = 0;
        qint64 capturedAt = 0;  // wall-clock ms
        CatalogMatcher matcher;
        int deckCount = 0;
        bool force = false;
        // The regions in use, tried first when they fit the deck count.
        DeckLayout current;
        // Fingerprints of the candidates that showed nothing at the last unforced try.
        std::set<quint64> fruitlessBefore;
    };
    struct Hooks {
        // The frame read region by region through a layout; nothing when the reading failed.
        Reader readRegions;
        // Every line of the whole frame; nothing when that reading failed.
        std::function<QCoro::Task<std::optional<std::vector<OCRLine>>>()> readWindow;
        // The deck the DJ follows now (it may change during the run).
        std::function<FollowMode()> followed;
        // Whether the application object went away.
        std::function<bool()> gone;
        // Whether the whole window is read once and the candidates judged from its lines.
        bool readsWindowOnce = true;
    };

    // A layout and what it reads.
    struct Found {
        DeckLayout layout;
        std::set<int> ready;
        std::vector<DeckObservation> observations;
        bool fromContent = false;
    };
    struct Outcome {
        enum class Ending { found, gone, failed };
        Ending ending = Ending::found;
        Found best;
        // The fingerprints to remember for the next unforced run, when they change.
        std::optional<std::set<quint64>> fruitless;
        // The decks seen showing a catalog track beside counters, by the window's lines or
        // a reading.
        std::set<int> shown;
    };

    ProfileSearch(Inputs inputs, Hooks hooks);

    // The whole search: without a catalog the first candidate, read nowhere.
    QCoro::Task<Outcome> run(bool catalogEmpty);

    const std::vector<DeckLayout>& candidates() const { return candidates_; }

private:
    struct Pass {
        Found found;
        bool aborted = false;
        bool failed = false;
    };

    quint64 fingerprint(const DeckLayout& layout) const;
    void takeWindowLines(std::vector<OCRLine> lines);
    Observations fromWindowLines(const DeckLayout& layout) const;
    QCoro::Task<Observations> readThrough(const DeckLayout& layout);
    std::set<int> readyDecks(const std::vector<DeckObservation>& observations,
                             const DeckLayout& layout) const;
    // What a reading through `layout` tells: its ready decks, and which decks show something.
    std::set<int> judge(const std::vector<DeckObservation>& observations, const DeckLayout& layout);
    bool leavesUnread(const std::set<int>& ready) const;
    // Whether a candidate reading `ready` ends the search: it reads the followed deck (for
    // the playing deck, every deck, or every deck seen showing something).
    bool endsSearch(const std::set<int>& ready) const;
    // Whether `ready` beats the best so far for what the DJ follows now.
    bool beats(const std::set<int>& ready, const std::set<int>& best) const;
    // Reads the candidates in order (through the window's lines, or region by region) and
    // keeps the best; then, while the followed deck is still unread, the regions the window's
    // content places, verified like any candidate.
    QCoro::Task<Pass> searchCandidates(bool throughLines);
    // The layout the window's lines choose, once confirmed by its own regions; nothing when
    // they do not settle it.
    QCoro::Task<std::optional<Outcome>> chooseFromWindowLines();

    Inputs in_;
    Hooks hooks_;
    std::vector<DeckLayout> candidates_;
    DeckLayout first_;
    std::optional<std::vector<OCRLine>> windowLines_;
    std::optional<ContentLayout::WindowDecks> windowDecks_;
    std::vector<std::pair<DeckLayout, std::vector<DeckObservation>>> regionReadings_;
    std::set<quint64> fruitless_;
    // Decks seen showing a catalog track beside counters; decks seen showing counters.
    std::set<int> tracksShown_;
    std::set<int> countersShown_;
};

}  // namespace zix
