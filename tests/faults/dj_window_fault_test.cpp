// The DJ software killed at chosen moments of the panel's work on its window, with real
// parts: the deck simulator on an X display of its own, X11 capture and Tesseract.
#include "e2e_support.h"
#include "heartbeat.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace zix::e2e {
namespace {

const QString kUnavailable =
        QStringLiteral("Fenêtre choisie indisponible. Affichez-la ou sélectionnez-la à nouveau.");
const QString kProfileIncomplete = QStringLiteral(
        "Détection automatique incomplète. Ouvrez Réglages → Réglage manuel "
        "uniquement si votre disposition est personnalisée.");

// When, around one capture of the window, the DJ software is killed.
enum class KillMoment { beforeCapture, afterCapture };

// The real X11 window source, which kills the process owning the captured window at the
// capture it is armed for: after the window was found but before its pixels are read (the
// capture meets a destroyed window), or just after the capture (the panel works on an image
// of a window that is gone).
class KillingWindowSource final : public WindowSource {
public:
    explicit KillingWindowSource(const QString& display) : real_(display) {}

    // Kills at the `count`-th capture from now.
    void arm(int count, KillMoment moment) {
        moment_ = moment;
        remaining_ = count;
    }
    bool killed() const { return killed_; }

    Result<std::vector<CandidateWindow>> shareableWindows() override {
        auto listed = real_.shareableWindows();
        if (listed) {
            const std::lock_guard lock(mutex_);
            for (const CandidateWindow& window : listed.value()) {
                if (window.owningApplication) {
                    owners_[window.windowID] = window.owningApplication->processID;
                }
            }
        }
        return listed;
    }
    qint32 ownProcessID() const override { return real_.ownProcessID(); }
    std::optional<qint64> launchTimeMs(qint32 processID) override {
        return real_.launchTimeMs(processID);
    }
    bool accessGranted() override { return real_.accessGranted(); }
    void requestAccess() override { real_.requestAccess(); }
    double devicePixelRatio() const override { return real_.devicePixelRatio(); }
    QThreadPool* callThread() override { return real_.callThread(); }

    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override {
        const bool killHere = remaining_ > 0 && --remaining_ == 0;
        if (killHere && moment_ == KillMoment::beforeCapture) {
            killOwner(windowID);
            waitUntilGone(windowID);
        }
        Result<QImage> image = real_.capture(windowID, pixelWidth, pixelHeight);
        if (killHere && moment_ == KillMoment::afterCapture) {
            killOwner(windowID);
        }
        return image;
    }

private:
    // The X server destroys the windows of a killed client a moment later: the capture
    // then meets a window that no longer exists.
    void waitUntilGone(quint32 windowID) {
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            const auto listed = real_.shareableWindows();
            if (listed && std::none_of(listed.value().begin(), listed.value().end(),
                                       [&](const CandidateWindow& window) {
                                           return window.windowID == windowID;
                                       })) {
                return;
            }
            QThread::msleep(10);
        }
    }

    void killOwner(quint32 windowID) {
        const std::lock_guard lock(mutex_);
        const auto owner = owners_.find(windowID);
        if (owner != owners_.end() && ::kill(owner->second, SIGKILL) == 0) {
            killed_ = true;
        }
    }

    X11WindowSource real_;
    std::mutex mutex_;
    std::map<quint32, qint32> owners_;
    std::atomic<int> remaining_ = 0;
    std::atomic<KillMoment> moment_ = KillMoment::beforeCapture;
    std::atomic<bool> killed_ = false;
};

class DJWindowFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(display->name().isEmpty()) << "Xvfb did not start";
    }

    std::unique_ptr<DeckSimulator> startSimulator() {
        auto simulator = std::make_unique<DeckSimulator>(display->name(), 2);
        if (!simulator->ready()) {
            return nullptr;
        }
        for (int deck = 1; deck <= 2; ++deck) {
            if (!simulator->load(deck, deckTracks()[static_cast<size_t>(deck - 1)])) {
                return nullptr;
            }
        }
        return simulator;
    }

    std::unique_ptr<TrackingRun> makeRun() {
        return std::make_unique<TrackingRun>(
                [this](QSettings&) {
                    auto source = std::make_unique<KillingWindowSource>(display->name());
                    windows = source.get();
                    return source;
                },
                DJSoftware::mixxx, 2, catalogAround(deckTracks(), 50), FollowMode::deck2);
    }

    // What the settings file holds, key by key.
    static std::map<QString, QVariant> stored(QSettings& settings) {
        settings.sync();
        std::map<QString, QVariant> entries;
        for (const QString& key : settings.allKeys()) {
            entries[key] = settings.value(key);
        }
        return entries;
    }

    std::unique_ptr<PrivateDisplay> display;
    KillingWindowSource* windows = nullptr;
};

// After the kill the panel names the missing window and keeps its choice; a relaunched
// software is found again by "Détecter le logiciel".
void expectRecoversOnRelaunch(TrackingRun& run, std::unique_ptr<DeckSimulator>& simulator,
                              const std::function<std::unique_ptr<DeckSimulator>()>& start) {
    simulator = start();
    ASSERT_TRUE(simulator);
    const DJWindowIdentity gone = *run.app().tracking.selectedTarget;
    const size_t journaled = run.app().journal.diagnostics.size();
    run.app().chooseWindow();
    ASSERT_TRUE(run.waitUntil(
            [&] {
                return run.app().tracking.selectedTarget &&
                       !(*run.app().tracking.selectedTarget == gone) &&
                       journaledSince(run.app(), journaled,
                                      QStringLiteral("reading · Mixxx détecté")) &&
                       !run.app().tracking.busy;
            },
            30))
            << run.app().journal.lastDiagnostic.toStdString();
    EXPECT_TRUE(run.app().tracking.enabled);
}

TEST_F(DJWindowFaultTest, KilledDuringATrackingCapture) {
    const KillMoment moments[] = {KillMoment::beforeCapture, KillMoment::afterCapture};
    for (const KillMoment moment : moments) {
        SCOPED_TRACE(moment == KillMoment::beforeCapture
                             ? "killed between finding the window and capturing it"
                             : "killed once the frame is taken");
        auto simulator = startSimulator();
        ASSERT_TRUE(simulator);
        auto run = makeRun();
        run->start();
        ASSERT_TRUE(run->waitUntil(
                [&] {
                    return run->app().tracking.enabled && !run->app().tracking.busy &&
                           !run->cycles().empty();
                },
                40))
                << run->app().journal.lastDiagnostic.toStdString();
        const std::map<QString, QVariant> before = stored(run->settings());
        const DJWindowIdentity pinned = *run->app().tracking.selectedTarget;

        Heartbeat heartbeat;
        windows->arm(1, moment);
        ASSERT_TRUE(run->waitUntil([&] { return windows->killed(); }, 10));
        const size_t from = run->cycles().size();
        ASSERT_TRUE(run->waitUntil(
                [&] {
                    return run->cycles().size() > from + 1 &&
                           run->cycles().back().result.note == kUnavailable;
                },
                15))
                << run->app().journal.lastDiagnostic.toStdString();
        EXPECT_LT(heartbeat.longestGapMs(), kLongestHoldMs);
        EXPECT_EQ(run->app().controls.statusLabel->text(), kUnavailable);
        EXPECT_EQ(*run->app().tracking.selectedTarget, pinned);
        EXPECT_EQ(stored(run->settings()), before);

        expectRecoversOnRelaunch(*run, simulator, [&] { return startSimulator(); });
    }
}

TEST_F(DJWindowFaultTest, KilledDuringTheAutomaticProfile) {
    const KillMoment moments[] = {KillMoment::beforeCapture, KillMoment::afterCapture};
    for (const KillMoment moment : moments) {
        SCOPED_TRACE(moment == KillMoment::beforeCapture
                             ? "killed as the profile is about to capture the window"
                             : "killed while the profile reads its frame");
        auto simulator = startSimulator();
        ASSERT_TRUE(simulator);
        auto run = makeRun();
        const std::map<QString, QVariant> before = stored(run->settings());
        // The profile's capture is the first one after the window is chosen.
        windows->arm(1, moment);
        Heartbeat heartbeat;
        run->start();
        ASSERT_TRUE(run->waitUntil([&] { return windows->killed(); }, 20));
        // Without a frame the profile says it is incomplete; with its frame it ends, and the
        // next tick finds the window gone. Either way the panel is not left busy.
        const QString expected =
                moment == KillMoment::beforeCapture ? kProfileIncomplete : kUnavailable;
        ASSERT_TRUE(run->waitUntil(
                [&] {
                    return !run->app().tracking.busy && !run->app().tracking.profileRunning &&
                           run->app().controls.statusLabel->text() == expected;
                },
                30))
                << run->app().controls.statusLabel->text().toStdString();
        EXPECT_LT(heartbeat.longestGapMs(), kLongestHoldMs);
        EXPECT_TRUE(run->app().tracking.selectedTarget.has_value());
        EXPECT_EQ(stored(run->settings()), before);

        expectRecoversOnRelaunch(*run, simulator, [&] { return startSimulator(); });
    }
}

}  // namespace
}  // namespace zix::e2e
