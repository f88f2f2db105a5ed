/*
 * Replays one follow run's frames through a BridgeApp built on a replayed window source, temporary
 * settings, and clocks driven by the frame times. The first frame in the run's panel range goes to
 * autoChooseWindow, and every later one goes to tick. Each cyclePublished result is checked
 * against the track loaded on its deck, which collects wrong ids and the first awaited result
 * after the play press. Profile notes come from diagnostics lines that are new after each frame.
 * readDecks re-reads the installed regions with a line-keeping recogniser, for the trace and,
 * after the last frame, for the outcome's reads.
 */
#include "replay_run.h"

#include "answering_dialogs.h"
#include "replay_window_source.h"

#include "app/bridge_app.h"
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "capture/windows/window_capture.h"
#include "profiles/dj_software.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace zix::replay {

namespace {

// Tesseract, keeping the best reading of every line it returns.
class LineKeepingRecognizer final : public TextRecognizer {
public:
    // Lines pile up across every recognize call on the same object, which is why readDecks makes
    // one recogniser per region.
    QStringList lines;

    // Passes Tesseract's result through unchanged. A failed recognition adds no lines.
    Result<std::vector<TextObservation>> recognize(const QImage& image) override {
        Result<std::vector<TextObservation>> observations = tesseract_.recognize(image);
        if (observations) {
            for (const TextObservation& observation : observations.value()) {
                if (!observation.candidates.empty()) {
                    lines << observation.candidates.front().text;
                }
            }
        }
        return observations;
    }

private:
    TesseractRecognizer tesseract_;
};

// Reads each region of the frame as the tick does: on the frame at the capture size. The
// replayed window source, like plain X11, has one pixel per point.
std::vector<DeckReading> readDecks(const QImage& frame, const std::vector<Rect>& regions,
                                   const CatalogMatcher& matcher, bool allowMaster) {
    // captureSize at scale 1 gives the size the tick captures at. The frame is rescaled only when
    // its size differs from that.
    const QSize size = captureSize(QRectF(QPointF(0, 0), frame.size()), 1);
    const QImage image = frame.size() == size ? frame
                                              : frame.scaled(size, Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation);
    std::vector<DeckReading> reads;
    for (size_t index = 0; index < regions.size(); ++index) {
        // A fresh recogniser for each region keeps each deck's lines apart.
        LineKeepingRecognizer recognizer;
        DeckReading reading;
        reading.deck = static_cast<int>(index) + 1;
        const Result<DeckObservation> observed =
                readDeck(image, regions[index], matcher, allowMaster, recognizer);
        // A failed read leaves the track and counters empty, but the lines recognised along the
        // way are still kept.
        if (observed) {
            reading.track = observed.value().track;
            reading.counters = observed.value().clocks;
        }
        reading.lines = recognizer.lines;
        reads.push_back(reading);
    }
    return reads;
}

// When no follow mode matches, the picker keeps its current index.
void selectFollowMode(BridgeApp& app, FollowMode mode) {
    for (size_t i = 0; i < app.setup.followModes.size(); ++i) {
        if (app.setup.followModes[i] == mode) {
            app.controls.modePicker->setCurrentIndex(static_cast<int>(i));
        }
    }
}

}  // namespace

ReplayOutcome replayRun(const FrameSet& set, const FollowRun& run, bool trace,
                        bool profileReadsWindowOnce, bool followsPlaying) {
    ReplayOutcome outcome;
    outcome.configuration = set.name;
    outcome.follow = run.follow;
    outcome.followsPlaying = followsPlaying;
    // expectedId stays empty when no track is loaded on the followed deck.
    const auto expected = set.loaded.find(run.follow);
    outcome.expectedId = expected == set.loaded.end() ? QString() : expected->second.id;

    const std::optional<DJSoftware> software = djSoftwareFromRaw(set.software);
    if (!software) {
        outcome.error = QStringLiteral("logiciel inconnu : ") + set.software;
        return outcome;
    }
    ReplayWindowSource windows(name(*software));
    AnsweringDialogs dialogs;
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // The loop writes these per frame, and the platform lambdas read them by reference.
    double uptime = 0;
    qint64 now = 0;
    Platform platform;
    platform.windows = &windows;
    platform.recognizers = [] { return std::make_unique<TesseractRecognizer>(); };
    platform.dialogs = &dialogs;
    platform.settings = &settings;
    platform.uptime = [&uptime] { return uptime; };
    platform.now = [&now] { return now; };
    platform.playAlert = [] {};

    BridgeApp app(std::move(platform));
    app.tracking.profileReadsWindowOnce = profileReadsWindowOnce;
    app.preselect(*software, set.decks);
    app.buildPanel();
    app.page.catalog = set.catalog;
    app.page.catalogMatcher = CatalogMatcher(app.page.catalog);
    selectFollowMode(app, followsPlaying
                                  ? FollowMode::playing
                                  : followModeFromRaw(run.follow).value_or(FollowMode::deck1));

    // These are shared between the frame loop and the cyclePublished slot below, which reads them
    // for the frame being processed.
    qint64 frameAt = 0;
    std::set<int> framePlaying;
    int framesAfterPress = 0;
    // The result awaited: the run's deck and its track; following the playing deck, a deck
    // that plays in that frame with its own track (another deck already on air keeps the
    // lead when the run's deck starts).
    const auto awaited = [&](const DetectionResult& result) {
        // Only a "playing" result that names both a deck and a track can count.
        if (result.status != QLatin1String("playing") || !result.deck || !result.trackId) {
            return false;
        }
        if (!followsPlaying) {
            // When following the playing deck, a run for deck 2 with deck 1 already on air is
            // satisfied by deck 1 publishing its own loaded track, provided the frame's playing
            // set contains 1.
            return *result.deck == run.follow && *result.trackId == outcome.expectedId;
        }
        const auto holder = set.loaded.find(*result.deck);
        return framePlaying.count(*result.deck) && holder != set.loaded.end() &&
               holder->second.id == *result.trackId;
    };
    QObject::connect(
            &app, &BridgeApp::cyclePublished,
            [&](const DetectionResult& result, std::optional<qint64>) {
                // Time is shown relative to the press, so a frame 1500 ms after it prints as +1.5
                // s.
                if (trace) {
                    std::fprintf(stderr, "  %+.1f s %s %s deck %d: %s\n",
                                 (frameAt - run.pressAt) / 1000.0, qPrintable(result.status),
                                 qPrintable(result.trackId.value_or(QStringLiteral("-"))),
                                 result.deck.value_or(0), qPrintable(result.note));
                }
                // Any published id that is not the track loaded on its deck, including a deck with
                // nothing loaded, is kept as "id@deck". The set stores each pair once.
                if (result.trackId && result.deck) {
                    const auto holder = set.loaded.find(*result.deck);
                    if (holder == set.loaded.end() || holder->second.id != *result.trackId) {
                        outcome.wrongIds.insert(QStringLiteral("%1@%2").arg(
                                *result.trackId, QString::number(*result.deck)));
                    }
                }
                // Only the first awaited result at or after the press is kept. frameAt is the time
                // of the frame whose window choice or tick published it.
                if (!outcome.playToPlaying && frameAt >= run.pressAt && awaited(result)) {
                    outcome.playToPlaying = (frameAt - run.pressAt) / 1000.0;
                    // The count starts at the first frame at or after the press and includes this
                    // frame, so it is 1 when that first frame already publishes.
                    outcome.framesToPlaying = framesAfterPress;
                }
            });

    QImage last;
    size_t journalSeen = 0;
    bool windowChosen = false;
    for (const RecordedFrame& frame : set.frames) {
        // Both bounds are inclusive.
        if (frame.at < run.panelStart || frame.at > run.panelEnd) {
            continue;
        }
        const QImage image(QDir(set.folder).filePath(frame.file));
        if (image.isNull()) {
            // An unreadable frame ends the run with an error. outcome.frames keeps the count of
            // frames replayed so far.
            outcome.error = QStringLiteral("image illisible : ") + frame.file;
            return outcome;
        }
        windows.show(image);
        last = image;
        frameAt = frame.at;
        framePlaying = frame.playing;
        now = frame.at;
        // Uptime is 100 s at panelStart and follows the frame times, so a frame 2500 ms later
        // gives 102.5.
        uptime = (frame.at - run.panelStart) / 1000.0 + 100;
        if (frame.at >= run.pressAt) {
            ++framesAfterPress;
        }
        ++outcome.frames;
        // The first frame only chooses the window and does not tick. Every later frame ticks.
        if (!windowChosen) {
            QCoro::waitFor(app.autoChooseWindow());
            windowChosen = true;
        } else {
            QCoro::waitFor(app.tick());
        }
        // journalSeen carries over between frames, so each diagnostics line is examined once.
        for (; journalSeen < app.journal.diagnostics.size(); ++journalSeen) {
            const QString& line = app.journal.diagnostics[journalSeen];
            if (line.contains(QStringLiteral("détecté"))) {
                // section keeps the third " · "-separated field and everything after it, so "a · b
                // · c · d" gives "c · d".
                outcome.profileNotes << line.section(QStringLiteral(" · "), 2);
                if (trace) {
                    std::fprintf(stderr, "  %+.1f s profile: %s\n",
                                 (frame.at - run.pressAt) / 1000.0,
                                 qPrintable(outcome.profileNotes.back()));
                }
            }
        }
        // This re-reads the frame with the currently installed regions for the trace, apart from
        // the app's own tick reading.
        if (trace && !app.tracking.regions.empty()) {
            for (const DeckReading& reading :
                 readDecks(image, app.tracking.regions, app.page.catalogMatcher,
                           allowsMaster(*software))) {
                QStringList counters;
                for (double value : reading.counters) {
                    counters << QString::number(value, 'f', 2);
                }
                std::fprintf(stderr, "      deck %d: %s [%s] lines: %s\n", reading.deck,
                             qPrintable(reading.track ? reading.track->id : QStringLiteral("—")),
                             qPrintable(counters.join(QStringLiteral(", "))),
                             qPrintable(reading.lines.join(QStringLiteral(" | "))));
            }
        }
    }
    // The outcome keeps the regions and ready decks as the app holds them after the last frame.
    outcome.regions = app.tracking.regions;
    outcome.readyDecks = app.tracking.testedDecks;
    // Reads are taken only when at least one frame was shown and regions are installed.
    if (!last.isNull() && !app.tracking.regions.empty()) {
        outcome.reads = readDecks(last, app.tracking.regions, app.page.catalogMatcher,
                                  allowsMaster(*software));
    }
    return outcome;
}

}  // namespace zix::replay
