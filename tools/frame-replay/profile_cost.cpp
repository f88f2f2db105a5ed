/*
 * Times the automatic profile on one follow run's last recorded frame. compareProfileCost builds a
 * BridgeApp over a ReplayWindowSource showing that frame, with AnsweringDialogs and settings kept
 * in a temporary folder, and picks the follow mode. It then pins the window with autoChooseWindow
 * and calls profileOnce `repeat` times each way, swapping which way goes first on every turn.
 * profileOnce sets profileReadsWindowOnce, clears the tracking state when forced, awaits
 * configureAutomatically, and records wall time, process CPU time and what was installed.
 * profileCostLine reduces each way's runs to medians and to the distinct results they installed.
 */
#include "profile_cost.h"

#include "answering_dialogs.h"
#include "replay_report.h"
#include "replay_window_source.h"

#include "app/bridge_app.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "profiles/dj_software.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <ctime>

namespace zix::replay {

namespace {

// Uses the process-wide CPU clock, so time spent on every thread of the process counts, returned
// in seconds.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs on the app's current frame and is called only after compareProfileCost has pinned the
// window.
ProfileCost profileOnce(BridgeApp& app, bool windowOnce, bool forced) {
    // A forced run starts from nothing: no regions of its own first, no candidate skipped.
    if (forced) {
        app.tracking.regions.clear();
        app.tracking.testedDecks.clear();
        app.tracking.fruitlessCandidates.clear();
    }
    // Set before every run because runs of the two ways alternate on the same app.
    app.tracking.profileReadsWindowOnce = windowOnce;
    ProfileCost cost;
    QElapsedTimer wall;
    wall.start();
    // The CPU time is the difference of the process clock around the await, so anything else the
    // process does meanwhile is counted too.
    const double cpu = processCpuSeconds();
    // QCoro::waitFor runs an event loop until the profile task finishes, so the timers cover the
    // whole asynchronous run.
    QCoro::waitFor(app.configureAutomatically(forced));
    cost.cpuSeconds = processCpuSeconds() - cpu;
    cost.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    // Tracking stays off between runs: no tick competes with the next one.
    app.tracking.enabled = false;
    // Copies testedDecks as the run left it; readyText later prints it as, for example, {1,2}.
    cost.ready = app.tracking.testedDecks;
    QStringList regions;
    for (const Rect& region : app.tracking.regions) {
        regions << regionText(region);
    }
    // Regions are joined in the order tracking holds them, one per deck slot.
    cost.regions = regions.join(QStringLiteral(" ; "));
    return cost;
}

// Takes a copy so that sorting leaves the caller's vector as it was. For example, {3,1,2} gives 2
// and {4,1,3,2} gives (2+3)/2 = 2.5. An empty vector gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The set is ordered, so {2,1} prints as "{1,2}". An empty set prints as "{}".
QString readyText(const std::set<int>& ready) {
    QStringList decks;
    for (int deck : ready) {
        decks << QString::number(deck);
    }
    return QStringLiteral("{") + decks.join(QLatin1Char(',')) + QStringLiteral("}");
}

// The installed results of one way: one when every run installed the same.
QString installedText(const std::vector<ProfileCost>& costs) {
    // Keeps the first-seen order and drops repeats. Identical runs therefore collapse to a single
    // entry.
    QStringList seen;
    for (const ProfileCost& cost : costs) {
        const QString text = readyText(cost.ready) + QStringLiteral(" ") + cost.regions;
        if (!seen.contains(text)) {
            seen << text;
        }
    }
    // For example, two distinct results give "{1,2} r1 ; r2 | {1} r1".
    return seen.join(QStringLiteral(" | "));
}

}  // namespace

// Every early return leaves both timing vectors empty and sets error, which profileCostLine prints
// in place of the timings.
ProfileComparison compareProfileCost(const FrameSet& set, const FollowRun& run, int repeat,
                                     bool forced, bool followsPlaying) {
    ProfileComparison comparison;
    comparison.configuration = set.name;
    comparison.follow = run.follow;
    comparison.followsPlaying = followsPlaying;
    comparison.forced = forced;
    // An unknown software name stops the comparison before any frame is read.
    const std::optional<DJSoftware> software = djSoftwareFromRaw(set.software);
    if (!software) {
        comparison.error = QStringLiteral("logiciel inconnu : ") + set.software;
        return comparison;
    }
    // The run's last frame.
    const RecordedFrame* last = nullptr;
    // Frames are in time order, so the last one inside the inclusive [panelStart, panelEnd] range
    // is the run's latest frame.
    for (const RecordedFrame& frame : set.frames) {
        if (frame.at >= run.panelStart && frame.at <= run.panelEnd) {
            last = &frame;
        }
    }
    // The image is null both when no frame falls in the range and when the file cannot be read.
    const QImage image = last ? QImage(QDir(set.folder).filePath(last->file)) : QImage();
    if (image.isNull()) {
        comparison.error = QStringLiteral("aucune image lisible");
        return comparison;
    }
    ReplayWindowSource windows(name(*software));
    windows.show(image);
    AnsweringDialogs dialogs;
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // uptime starts at 100 and grows by 10 before each run. platform.now stays at the last frame's
    // time, and `last` is non-null once the image check has passed.
    double uptime = 100;
    Platform platform;
    platform.windows = &windows;
    platform.recognizers = [] { return std::make_unique<TesseractRecognizer>(); };
    platform.dialogs = &dialogs;
    platform.settings = &settings;
    platform.uptime = [&uptime] { return uptime; };
    platform.now = [&last] { return last->at; };
    platform.playAlert = [] {};

    BridgeApp app(std::move(platform));
    app.preselect(*software, set.decks);
    app.buildPanel();
    app.page.catalog = set.catalog;
    app.page.catalogMatcher = CatalogMatcher(app.page.catalog);
    // The --playing comparison selects the playing mode. Otherwise it maps run.follow, falling
    // back to deck1. When no entry in followModes matches, the picker keeps its current index.
    for (size_t i = 0; i < app.setup.followModes.size(); ++i) {
        if (app.setup.followModes[i] ==
            (followsPlaying ? FollowMode::playing
                            : followModeFromRaw(run.follow).value_or(FollowMode::deck1))) {
            app.controls.modePicker->setCurrentIndex(static_cast<int>(i));
        }
    }
    // Pins the window (its first profile makes the recognisers) before anything is timed.
    QCoro::waitFor(app.autoChooseWindow());
    if (!app.tracking.selectedTarget) {
        comparison.error = QStringLiteral("fenêtre non retenue");
        return comparison;
    }
    // Each way runs `repeat` times, and the lead swaps on every turn. With repeat 5, window-once
    // leads turns 0, 2 and 4, and per-candidate leads turns 1 and 3.
    for (int turn = 0; turn < repeat; ++turn) {
        const bool windowFirst = turn % 2 == 0;
        for (const bool windowOnce : {windowFirst, !windowFirst}) {
            uptime += 10;  // past the unforced runs' interval
            (windowOnce ? comparison.windowOnce : comparison.perCandidate)
                    .push_back(profileOnce(app, windowOnce, forced));
        }
    }
    return comparison;
}

QString profileCostLine(const ProfileComparison& comparison) {
    QString line =
            QStringLiteral("%1, deck %2 %3, %4: ")
                    .arg(comparison.configuration)
                    .arg(comparison.follow)
                    .arg(comparison.followsPlaying ? QStringLiteral("played, playing deck followed")
                                                   : QStringLiteral("followed"))
                    .arg(comparison.forced ? QStringLiteral("forced") : QStringLiteral("unforced"));
    // An error replaces the whole timing report, leaving only the header and the error text.
    if (!comparison.error.isEmpty()) {
        return line + comparison.error;
    }
    // The pointer to member selects which ProfileCost field the median is taken over.
    const auto medianOf = [](const std::vector<ProfileCost>& costs, double ProfileCost::*field) {
        std::vector<double> values;
        for (const ProfileCost& cost : costs) {
            values.push_back(cost.*field);
        }
        return median(values);
    };
    const double newWall = medianOf(comparison.windowOnce, &ProfileCost::wallSeconds);
    const double newCpu = medianOf(comparison.windowOnce, &ProfileCost::cpuSeconds);
    const double oldWall = medianOf(comparison.perCandidate, &ProfileCost::wallSeconds);
    const double oldCpu = medianOf(comparison.perCandidate, &ProfileCost::cpuSeconds);
    // The ratios are window-once over per-candidate, and 0 when the per-candidate median is 0. The
    // count shown is the size of windowOnce, which equals the size of perCandidate.
    return line + QStringLiteral(
                          "window once %1 s wall, %2 s CPU; per candidate %3 s wall, %4 s CPU; "
                          "ratio wall %5, CPU %6 (medians of %7)\n"
                          "    window once installed %8\n    per candidate installed %9")
                          .arg(newWall, 0, 'f', 2)
                          .arg(newCpu, 0, 'f', 2)
                          .arg(oldWall, 0, 'f', 2)
                          .arg(oldCpu, 0, 'f', 2)
                          .arg(oldWall > 0 ? newWall / oldWall : 0, 0, 'f', 2)
                          .arg(oldCpu > 0 ? newCpu / oldCpu : 0, 0, 'f', 2)
                          .arg(comparison.windowOnce.size())
                          .arg(installedText(comparison.windowOnce),
                               installedText(comparison.perCandidate));
}

}  // namespace zix::replay
