#include "app/tracking/profile_search.h"

#include "app/tracking/layout_choice.h"
#include "capture/reading/pixel_fingerprint.h"
#include "capture/reading/window_lines_reading.h"

#include <QDateTime>

namespace zix {

ProfileSearch::ProfileSearch(Inputs inputs, Hooks hooks)
    : in_(std::move(inputs)), hooks_(std::move(hooks)) {
    // The current regions first when they fit the deck count, then the automatic layouts.
    candidates_ = CalibrationAudit::automaticCandidates(in_.deckCount);
    if (static_cast<int>(in_.current.size()) == in_.deckCount) {
        candidates_.insert(candidates_.begin(), in_.current);
    }
    first_ = candidates_.empty() ? CalibrationAudit::presets(in_.deckCount) : candidates_.front();
}

quint64 ProfileSearch::fingerprint(const DeckLayout& layout) const {
    return layoutFingerprint(
            in_.image, layout,
            quint64(reinterpret_cast<quintptr>(in_.matcher.identity())) ^ in_.windowID);
}

void ProfileSearch::takeWindowLines(std::vector<OCRLine> lines) {
    windowDecks_ = ContentLayout::decksFromWindowLines(
            lines, in_.matcher, in_.deckCount, in_.image.width(), in_.image.height(),
            QDateTime::fromMSecsSinceEpoch(in_.capturedAt).time());
    windowLines_ = std::move(lines);
    if (windowDecks_) {
        for (size_t index = 0; index < windowDecks_->trackIds.size(); ++index) {
            if (windowDecks_->trackIds[index]) {
                tracksShown_.insert(static_cast<int>(index) + 1);
            }
        }
    }
}

ProfileSearch::Observations ProfileSearch::fromWindowLines(const DeckLayout& layout) const {
    return observationsFromWindowLines(*windowLines_, layout, in_.image.size(), in_.matcher);
}

// A layout already read in this run is not read again.
QCoro::Task<ProfileSearch::Observations> ProfileSearch::readThrough(const DeckLayout& layout) {
    for (const auto& [read, observations] : regionReadings_) {
        if (read == layout) {
            co_return observations;
        }
    }
    Observations observations = co_await hooks_.readRegions(layout);
    if (observations) {
        regionReadings_.emplace_back(layout, *observations);
    }
    co_return observations;
}

std::set<int> ProfileSearch::readyDecks(const std::vector<DeckObservation>& observations,
                                        const DeckLayout& layout) const {
    return agreeingReadyDecks(observations, layout, windowDecks_);
}

std::set<int> ProfileSearch::judge(const std::vector<DeckObservation>& observations,
                                   const DeckLayout& layout) {
    for (int deck : decksWithCounters(observations)) {
        countersShown_.insert(deck);
        if (observations[static_cast<size_t>(deck) - 1].track) {
            tracksShown_.insert(deck);
        }
    }
    return readyDecks(observations, layout);
}

bool ProfileSearch::leavesUnread(const std::set<int>& ready) const {
    std::set<int> shown = countersShown_;
    shown.insert(tracksShown_.begin(), tracksShown_.end());
    return leavesFollowedUnread(ready, hooks_.followed(), in_.deckCount, shown);
}

bool ProfileSearch::endsSearch(const std::set<int>& ready) const {
    const FollowMode followed = hooks_.followed();
    if (const std::optional<int> deck = namedDeck(followed)) {
        return ready.count(*deck) > 0;
    }
    if (followed != FollowMode::playing) {
        return false;
    }
    return static_cast<int>(ready.size()) == in_.deckCount ||
           ((!tracksShown_.empty() || !countersShown_.empty()) && !leavesUnread(ready));
}

bool ProfileSearch::beats(const std::set<int>& ready, const std::set<int>& best) const {
    const FollowMode followed = hooks_.followed();
    return layoutScore(ready, followed) > layoutScore(best, followed);
}

QCoro::Task<ProfileSearch::Pass> ProfileSearch::searchCandidates(bool throughLines) {
    // Unforced tries come every few seconds while no deck is ready: a candidate whose pixels
    // did not change since its regions last showed nothing is not read again.
    const bool skipsFruitless = !throughLines;
    Pass pass{{first_, {}, {}, false}, false, false};
    for (const DeckLayout& candidate : candidates_) {
        const quint64 print = skipsFruitless ? fingerprint(candidate) : 0;
        if (skipsFruitless && !in_.force && in_.fruitlessBefore.count(print)) {
            fruitless_.insert(print);
            continue;
        }
        // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
        Observations observations;
        if (throughLines) {
            observations = fromWindowLines(candidate);
        } else {
            observations = co_await readThrough(candidate);
        }
        if (hooks_.gone() || !observations) {
            pass.aborted = true;
            pass.failed = !hooks_.gone();
            co_return pass;
        }
        const std::set<int> ready = judge(*observations, candidate);
        if (skipsFruitless && ready.empty()) {
            fruitless_.insert(print);
        }
        if (beats(ready, pass.found.ready)) {
            pass.found = {candidate, ready, std::move(*observations), false};
        }
        if (endsSearch(ready)) {
            break;
        }
    }
    // The followed deck still unread (for the playing deck, a deck that shows a track or
    // counters): regions from what the whole window shows. A failed reading of them leaves
    // the candidates' best.
    if (leavesUnread(pass.found.ready) && windowDecks_ &&
        static_cast<int>(windowDecks_->regions.size()) == in_.deckCount) {
        const DeckLayout content = windowDecks_->regions;
        Observations observations;
        if (throughLines) {
            observations = fromWindowLines(content);
        } else {
            observations = co_await readThrough(content);
        }
        if (hooks_.gone()) {
            pass.aborted = true;
            co_return pass;
        }
        if (observations) {
            const std::set<int> ready = judge(*observations, content);
            if (beats(ready, pass.found.ready)) {
                pass.found = {content, ready, std::move(*observations), true};
            }
        }
    }
    co_return pass;
}

// The window's lines are not the regions' own reading: a line read over the whole window can
// differ from one read in a crop (another scale, neighbouring text on the same line). The
// layout they choose is read once region by region, as the ticks will read it, and chosen
// only when that reading confirms what the lines found; otherwise every candidate is read
// region by region, so nothing that reading finds is lost to the lines.
// When the lines leave the followed deck unread, a forced run (the DJ's request, a new
// catalog or window) reads every candidate region by region too. An unforced one installs
// what their best layout's regions read and stops: those runs come back every few seconds
// until the followed deck shows, and reading every candidate each time kept the tracking loop
// waiting for seconds.
QCoro::Task<std::optional<ProfileSearch::Outcome>> ProfileSearch::chooseFromWindowLines() {
    using Ending = Outcome::Ending;
    const Pass seen = co_await searchCandidates(true);
    if (hooks_.gone()) {
        co_return Outcome{Ending::gone, {}, {}};
    }
    const FollowMode followed = hooks_.followed();
    const bool readsFollowed = !leavesUnread(seen.found.ready);
    const quint64 print = fingerprint(seen.found.layout);
    if (!readsFollowed && !in_.force && seen.found.ready.empty() &&
        in_.fruitlessBefore.count(print)) {
        // Neither the lines nor, at the last try on these very pixels, the regions show a
        // deck.
        co_return Outcome{Ending::found, {seen.found.layout, {}, {}, false}, {}};
    }
    if (!readsFollowed && in_.force) {
        co_return std::nullopt;
    }
    const Observations observations = co_await readThrough(seen.found.layout);
    if (hooks_.gone()) {
        co_return Outcome{Ending::gone, {}, {}};
    }
    if (!observations) {
        co_return Outcome{Ending::failed, {}, {}};
    }
    const std::set<int> ready = judge(*observations, seen.found.layout);
    if (!confirmsWindowReading(seen.found.ready, seen.found.observations, ready, *observations,
                               followed)) {
        co_return std::nullopt;
    }
    Outcome chosen{
            Ending::found, {seen.found.layout, ready, *observations, seen.found.fromContent}, {}};
    if (!readsFollowed && ready.empty()) {
        chosen.fruitless = std::set<quint64>{print};
    }
    co_return chosen;
}

QCoro::Task<ProfileSearch::Outcome> ProfileSearch::run(bool catalogEmpty) {
    using Ending = Outcome::Ending;
    // Without a catalog nothing can be recognised: the first candidate.
    if (catalogEmpty) {
        co_return Outcome{Ending::found, {first_, {}, {}, false}, std::set<quint64>{}};
    }
    // The lines of the whole window, read once per run, and the decks they show: a deck's
    // reading must agree with them.
    std::optional<std::vector<OCRLine>> lines = co_await hooks_.readWindow();
    if (hooks_.gone()) {
        co_return Outcome{Ending::gone, {}, {}};
    }
    if (lines) {
        takeWindowLines(std::move(*lines));
    }
    // Every candidate judged from the window's lines; most runs then read one layout region
    // by region instead of every candidate.
    if (windowLines_ && hooks_.readsWindowOnce) {
        std::optional<Outcome> chosen = co_await chooseFromWindowLines();
        if (chosen) {
            chosen->shown = tracksShown_;
            co_return std::move(*chosen);
        }
    }
    const Pass read = co_await searchCandidates(false);
    if (hooks_.gone()) {
        co_return Outcome{Ending::gone, {}, {}};
    }
    if (read.aborted) {
        co_return Outcome{read.failed ? Ending::failed : Ending::gone, {}, {}};
    }
    co_return Outcome{Ending::found, read.found, std::move(fruitless_), tracksShown_};
}

}  // namespace zix
