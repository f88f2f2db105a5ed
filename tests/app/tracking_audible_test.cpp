// The tracking cycle with Auto on: the followed deck comes from the adapter's signal file,
// which must still hold once the frame is read.
#include "signal/audible_signal.h"
#include "tracking_fixture.h"

#include <QCheckBox>
#include <QFile>

namespace zix {
namespace {

const QString kChanged =
        "ambiguous · Le signal audio a changé ou expiré pendant la lecture. Vérification en "
        "cours…";

class AudibleCycleTest : public TrackingFixture {
protected:
    // Tracking on with Auto, the event and catalog known, the adapter's file chosen.
    void audibleOn() {
        trackingOn(layout);
        app->page.eventId = QStringLiteral("ev-42");
        app->page.catalogKey = QStringLiteral("catalog-7");
        app->setup.signalURL = folder.filePath(QStringLiteral("live.zixlive"));
        app->controls.audibleToggle->setChecked(true);
        // The follow picker says deck 1; Auto must ignore it.
        app->controls.modePicker->setCurrentIndex(0);
    }

    // The adapter writes its file in one step, as it must.
    void adapterSays(std::optional<int> deck, qint64 observedAt) {
        AudibleSignal signal;
        signal.scope = *app->signalScope();
        signal.audibleDeck = deck;
        signal.observedAt = observedAt;
        QFile file(*app->setup.signalURL);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(signal.encode());
    }

    // One cycle whose reading takes `readingMs`; `during` runs while the frame is read.
    std::pair<DetectionResult, std::optional<qint64>> cycle(
            qint64 readingMs, const std::function<void()>& during = nullptr) {
        std::vector<std::pair<DetectionResult, std::optional<qint64>>> published;
        const auto connection = QObject::connect(
                app.get(), &BridgeApp::cyclePublished,
                [&](const DetectionResult& result, std::optional<qint64> observedAt) {
                    published.emplace_back(result, observedAt);
                });
        script.hold();
        QCoro::Task<> tick = app->tick();
        EXPECT_TRUE(script.entered.tryAcquire(2, 5000));
        nowMs += readingMs;
        if (during) {
            during();
        }
        script.letGo(2);
        QCoro::waitFor(tick);
        QObject::disconnect(connection);
        EXPECT_EQ(published.size(), 1u);
        return published.empty() ? std::pair<DetectionResult, std::optional<qint64>>{}
                                 : published.back();
    }

    const DeckLayout layout = CalibrationAudit::presets(2);
};

// Deck 2 runs, deck 1 stands still; the adapter hears deck 2. The third frame confirms it
// as playing and audible; the published time is the earlier of the signal and the capture.
TEST_F(AudibleCycleTest, AudibleDeckFromTheSignalIsConfirmedPlaying) {
    const struct {
        const char* label;
        qint64 signalAge;  // at the capture; negative: observed after it
        bool signalEarlier;
    } cases[] = {
            {"signal observed before the capture", 1500, true},
            {"signal observed after the capture", -800, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        audibleOn();
        std::pair<DetectionResult, std::optional<qint64>> last;
        qint64 capturedAt = 0;
        qint64 observedAt = 0;
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0 + 1.2 * frame}});
            capturedAt = nowMs;
            observedAt = nowMs - c.signalAge;
            adapterSays(2, observedAt);
            last = cycle(400);
            if (frame < 2) {
                EXPECT_EQ(last.first.status, "paused");
                EXPECT_EQ(last.first.deck, 2) << "the adapter's deck, not the picker's";
                EXPECT_EQ(last.first.note, "Platine 2 : lecture non confirmée ou en pause.");
                EXPECT_FALSE(app->tracking.audibleConfirmed);
            }
            uptime += 1.2;
            nowMs += 800;
        }
        EXPECT_EQ(last.first,
                  (DetectionResult{"playing", QStringLiteral("t2"), 2,
                                   "Mixxx · platine 2 audible · signal local et lecture "
                                   "confirmés."}));
        EXPECT_TRUE(app->tracking.audibleConfirmed);
        EXPECT_EQ(last.second, c.signalEarlier ? observedAt : capturedAt);
        EXPECT_EQ(app->controls.statusLabel->text(), last.first.note);
        EXPECT_FALSE(app->tracking.busy);
    }
}

// What the adapter says while the frame is read decides whether the frame counts.
TEST_F(AudibleCycleTest, SignalIsCheckedAgainAfterTheReading) {
    const struct {
        const char* label;
        qint64 signalAge;  // at the capture
        qint64 readingMs;
        std::function<void()> during;
        bool holds;
    } cases[] = {
            {"deck changed", 0, 400, [this] { adapterSays(1, nowMs); }, false},
            {"no deck any more", 0, 400, [this] { adapterSays(std::nullopt, nowMs); }, false},
            {"file removed", 0, 400, [this] { QFile::remove(*app->setup.signalURL); }, false},
            {"signal expired during the reading", 5000, 1001, nullptr, false},
            {"signal at its last valid millisecond", 5000, 1000, nullptr, true},
            {"same deck, written again", 0, 400, [this] { adapterSays(2, nowMs); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        audibleOn();
        show(layout, {{catalog[0], 30.0}, {catalog[1], 10.0}});
        adapterSays(2, nowMs - c.signalAge);
        app->tracking.audibleConfirmed = true;  // earned again by every cycle
        const auto [result, observedAt] = cycle(c.readingMs, c.during);
        if (c.holds) {
            EXPECT_EQ(result.status, "paused");
            EXPECT_EQ(result.deck, 2);
            EXPECT_EQ(app->tracking.engine.previous.size(), 2u);
        } else {
            EXPECT_EQ(result.status + " · " + result.note, kChanged);
            EXPECT_EQ(result.deck, std::nullopt);
            EXPECT_EQ(observedAt, std::nullopt);
            EXPECT_TRUE(app->tracking.engine.previous.empty()) << "the engine starts over";
        }
        EXPECT_FALSE(app->tracking.audibleConfirmed);
        EXPECT_TRUE(app->tracking.enabled);
        EXPECT_FALSE(app->tracking.busy);
    }
}

// A deck playing under the old signal is never published once the adapter hears another:
// the confirmation of deck 2 is dropped, and deck 1 must be confirmed from fresh frames.
TEST_F(AudibleCycleTest, DeckChangeMidCycleNeverPublishesTheOldDeck) {
    audibleOn();
    for (int frame = 0; frame < 3; ++frame) {
        show(layout, {{catalog[0], 30.0 + 1.2 * frame}, {catalog[1], 10.0 + 1.2 * frame}});
        adapterSays(2, nowMs);
        const bool last = frame == 2;
        const auto [result, observedAt] =
                cycle(400, last ? [this] { adapterSays(1, nowMs); } : std::function<void()>());
        EXPECT_EQ(result.status, last ? "ambiguous" : "paused") << frame;
        uptime += 1.2;
        nowMs += 800;
    }
    EXPECT_FALSE(app->tracking.audibleConfirmed);
    // Deck 1 now, from a fresh engine: not playing on its first frame.
    show(layout, {{catalog[0], 34.8}, {catalog[1], 14.8}});
    adapterSays(1, nowMs);
    const auto [result, observedAt] = cycle(400);
    EXPECT_EQ(result.status, "paused");
    EXPECT_EQ(result.deck, 1);
}

}  // namespace
}  // namespace zix
