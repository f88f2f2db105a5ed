#pragma once

#include "frame_set.h"

#include "core/catalog_track.h"
#include "core/rect.h"

#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace zix::replay {

// What one deck region read on the last frame of a run, with the regions then installed.
struct DeckReading {
    int deck = 0;
    std::optional<CatalogTrack> track;
    std::vector<double> counters;  // seconds; negative for remaining time
    QStringList lines;             // each recognised line's best reading, in the recogniser's order
};

// What the application object made of one follow run's frames.
struct ReplayOutcome {
    QString configuration;
    int follow = 1;               // the deck whose play key was pressed
    bool followsPlaying = false;  // the panel followed the playing deck, not that one
    QString expectedId;
    int frames = 0;
    std::vector<Rect> regions;  // the regions installed at the end
    std::set<int> readyDecks;   // the decks the profile and the ticks found ready
    QStringList profileNotes;   // every automatic profile's note, in order
    std::vector<DeckReading> reads;
    std::optional<double> playToPlaying;  // seconds from the play key to the first frame
                                          // published as playing the expected track
    std::optional<int> framesToPlaying;   // frames captured after the key, that one included
    std::set<QString> wrongIds;           // "id@deck": an id published for a deck not holding it
    QString error;                        // a frame that could not be read, for example

    bool passed() const { return error.isEmpty() && playToPlaying && wrongIds.empty(); }
};

// Replays the frames recorded during `run` through the real application object (its window
// choice, automatic profile, tick and detection engine, Tesseract) on a virtual clock set to
// each frame's capture time: one tick per frame.
// With `trace`, every frame's published results, profile notes and deck readings (read
// again with the regions then installed) go to standard error. Without
// `profileReadsWindowOnce`, the automatic profile reads every candidate region by region.
// With `followsPlaying` the panel follows the playing deck (its default) instead of the run's
// deck; after the press it must publish a deck that plays then, with its own track.
ReplayOutcome replayRun(const FrameSet& set, const FollowRun& run, bool trace = false,
                        bool profileReadsWindowOnce = true, bool followsPlaying = false);

}  // namespace zix::replay
