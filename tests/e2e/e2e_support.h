#pragma once

#include "app/bridge_app.h"
#include "app/panel/dialogs.h"
#include "capture/x11/x11_window_source.h"
#include "core/catalog_track.h"
#include "simulator_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zix::e2e {

// An X display of our own (Xvfb with Composite), so that no other test's windows are
// candidates and the DJ window is the only one on screen.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    // ":N", or empty when Xvfb did not start.
    const QString& name() const { return name_; }
    // Ends the server at once, as a crash would.
    void kill();

private:
    QProcess xvfb_;
    QString name_;
};

// The deck simulator on a display, its decks driven by JSON lines; every command waits for
// the simulator's acknowledgement.
class DeckSimulator {
public:
    DeckSimulator(const QString& display, int deckCount, QSize size = {1600, 900},
                  const QString& appName = QStringLiteral("Mixxx"));
    ~DeckSimulator();
    bool ready() const { return process_.ready(); }
    qint64 processId() const { return process_.processId(); }

    bool load(int deck, const CatalogTrack& track, double duration = 240);
    bool play(int deck);
    bool pause(int deck);
    bool seek(int deck, double position);
    bool resize(QSize size);
    // Ends the process (its window goes with it).
    void close();

private:
    bool command(const QByteArray& json, const QByteArray& name) {
        return process_.command(json, name);
    }

    testing::SimulatorProcess process_;
};

// Every dialog is dismissed at once and kept, so that no modal window can hang a run.
class DismissingDialogs final : public Dialogs {
public:
    std::vector<AlertRequest> alerts;
    AlertAnswer alert(const AlertRequest& request) override;
    QCoro::Task<std::optional<QString>> openFile(FilePanelRequest request) override;
    QCoro::Task<std::optional<QString>> saveFile(FilePanelRequest request) override;
};

// A tracking cycle's published result, with the wall-clock time it was published.
struct Cycle {
    DetectionResult result;
    std::optional<qint64> observedAt;
    qint64 publishedAt = 0;
};

// The application object over the real X11 window source of a display and the real
// Tesseract recogniser, with a catalog given directly. start() does what launching does
// for tracking: the automatic window choice 0.8 s later and the 1.2 s tick timer (the
// hosted page is left out: without a page, loading it would clear the catalog).
class TrackingRun {
public:
    // Makes the window source; it may keep what it learns in the run's settings.
    using WindowSourceMaker = std::function<std::unique_ptr<WindowSource>(QSettings&)>;

    TrackingRun(const QString& display, DJSoftware software, int deckCount,
                std::vector<CatalogTrack> catalog, FollowMode followed);
    TrackingRun(const WindowSourceMaker& makeWindows, DJSoftware software, int deckCount,
                std::vector<CatalogTrack> catalog, FollowMode followed);
    ~TrackingRun();

    // Also, as the program does, chooses a window shared through the portal once it comes.
    void start();
    BridgeApp& app() { return *app_; }
    QSettings& settings() { return *settings_; }
    const std::vector<Cycle>& cycles() const { return cycles_; }
    int tickFirings() const { return firings_; }

    // Runs the event loop until the predicate holds or `ticks` timer periods have passed
    // (a safety bound, not a speed check). True when the predicate held.
    bool waitUntil(const std::function<bool()>& done, int ticks);
    // Runs the event loop until `count` more cycles have published, within `ticks` periods.
    bool waitForCycles(size_t count, int ticks);

private:
    DismissingDialogs dialogs_;
    QTemporaryDir folder_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<WindowSource> windows_;
    std::unique_ptr<BridgeApp> app_;
    QTimer ticker_;
    int firings_ = 0;
    std::vector<Cycle> cycles_;
};

// Whether a journal line written after `from` lines carries this message. The last
// diagnostic alone is not enough: a tick may replace it before a wait looks at it.
bool journaledSince(const BridgeApp& app, size_t from, const QString& message);

// A catalog of `fillers` made-up tracks around the given ones.
std::vector<CatalogTrack> catalogAround(const std::vector<CatalogTrack>& shown, int fillers);

// Tracks that the simulator shows in the tests and measurements.
const std::vector<CatalogTrack>& deckTracks();

}  // namespace zix::e2e
