#pragma once

#include "app/platform.h"
#include "app/tracking/recognition_workers.h"
#include "app/tracking/starved_pause.h"
#include "app/tracking/window_search_state.h"
#include "app/tracking/work_ticket.h"
#include "core/detection.h"
#include "core/playing_deck_choice.h"
#include "core/rect.h"
#include "core/unreadable_counters.h"
#include "profiles/dj_software.h"

#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QThreadPool;
class QTimer;

namespace zix {

class FrameReadingMemory;
class RecognizersPerThread;

// What the tracking flows own: the pinned window, its regions, the engine and the counters
// that let work in flight find out it is no longer wanted.
struct TrackingState {
    bool enabled = false;
    // A capture job (cycle, automatic profile, editor capture, zone test) is running.
    bool busy = false;
    // How many jobs hold `busy`: a forced profile may run beside a cycle, and `busy` ends
    // only with the last of them.
    int busyHolds = 0;
    // The automatic window choice was skipped while busy; it runs once `busy` ends.
    bool windowSearchPending = false;
    // The first automatic window choice after launch has yet to list the windows: it may
    // take another known DJ software when the chosen one shows none.
    bool launchChoicePending = false;
    // An automatic profile is in flight; a forced one asked meanwhile runs after it.
    bool profileRunning = false;
    bool profileRequested = false;
    // Bumped whenever work in flight must be dropped.
    quint64 generation = 0;
    // Bumped whenever an open editor's frames no longer apply.
    quint64 calibrationRevision = 0;
    // Bumped whenever the DJ saves zones from the editor.
    quint64 zonesSaved = 0;

    // The pinned window.
    std::optional<DJWindowIdentity> selectedTarget;
    QString selectedApplicationName;
    QString selectedProcessStarted;
    std::optional<quint32> windowID;

    std::vector<Rect> regions;
    double calibratedAspect = 0;
    DetectionEngine engine;
    // With the playing deck followed: which deck leads and since when each deck plays.
    PlayingDeckChoice playingChoice;
    // Decks showing a track whose counters cannot be read, frame after frame.
    UnreadableCounters unreadableCounters;
    // Per deck, the last unmatched text journaled, so that each is journaled once.
    std::map<int, QString> journaledUnmatched;
    std::set<int> testedDecks;
    // The deck of the last result published as playing, while no other result followed it.
    std::optional<int> playingOnPage;
    // Holds back a pause that only the panel's own delay between frames caused.
    StarvedPauseHold starvedPause;
    // Decks the last profile saw showing a catalog track beside counters: with the playing
    // deck followed, the profile runs again while one of them is not confirmed.
    std::set<int> shownDecks;
    bool audibleConfirmed = false;
    double lastAutomaticProfileAt = distantPast;  // uptime seconds
    // Fingerprints of the automatic candidates that showed no ready deck at the last
    // unforced try; one whose pixels did not change since is not read again.
    std::set<quint64> fruitlessCandidates;
    // The automatic profile reads the whole window once and judges every candidate layout
    // from its lines; off, it reads each candidate region by region (measuring programs
    // compare both ways).
    bool profileReadsWindowOnce = true;

    // The 1.2 s tick timer, made at launch.
    QTimer* timer = nullptr;
    // The repeated search for the DJ window while none is pinned or the pinned one is gone.
    WindowSearchState windowSearch;
    // Background recognition of captured frames, at low priority.
    QThreadPool* recognitionPool = nullptr;
    // How many threads the pool may run, after what the last frames had to recognise.
    RecognitionWorkers recognitionWorkers;
    // Made by BridgeApp::frameRecognizers() on first use.
    std::shared_ptr<RecognizersPerThread> recognizersPerThread;
    // What the tracking loop's last readings found, so that a tick recognises only what
    // changed; void once the calibration, window, catalog or engine state moves on.
    std::shared_ptr<FrameReadingMemory> readingMemory;
    // When a tick last handed freed memory back to the system (uptime seconds).
    double freedMemoryReturnedAt = distantPast;

    // A job on the pinned window `target` (none for a job that needs no window) starts: its
    // ticket tells after each wait whether its work is still wanted.
    WorkTicket startWork(std::optional<DJWindowIdentity> target) const {
        return WorkTicket(alive, *this, std::move(target), generation);
    }

    // Forgets the engine's history and drops every job in flight.
    void restartReading() {
        engine.reset();
        ++generation;
    }
    // Tracking off, history forgotten, jobs in flight dropped.
    void stop() {
        enabled = false;
        restartReading();
    }
    // The decks confirmed so far and the audible confirmation no longer hold.
    void forgetConfirmations() {
        testedDecks.clear();
        shownDecks.clear();
        audibleConfirmed = false;
    }
    void forgetRegions() {
        regions.clear();
        calibratedAspect = 0;
        playingChoice = {};
        unreadableCounters.clear();
    }
    void forgetWindow() {
        selectedTarget.reset();
        selectedApplicationName.clear();
        selectedProcessStarted.clear();
        windowID.reset();
    }

    // Expires with the state: a ticket of a job that outlived it touches nothing.
    std::shared_ptr<const char> alive = std::make_shared<const char>(0);
};

}  // namespace zix
