// Faults survived mid-set with real parts: the deck simulator on a private X display, X11
// capture, Tesseract, the real web engine showing the preview service's demonstration page.
// The page's render process killed, and the preview service killed then restarted: each time
// the panel says so in French where the DJ sees it, reloads the page by itself, gets the
// catalog back and goes on tracking, without a click.
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "app/page/page_recovery.h"
#include "app/page/page_view.h"
#include "app/panel/floating_panel.h"
#include "e2e_support.h"
#include "preview_process.h"

#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

namespace zix::e2e {
namespace {

using preview::testing::PreviewProcess;

// In the demonstration catalog the preview page posts.
const CatalogTrack onAir{QStringLiteral("demo-032"), QStringLiteral("Alors on danse"),
                         QStringLiteral("Stromae")};

class LiveSetFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
        preview = std::make_unique<PreviewProcess>();
        ASSERT_TRUE(preview->running()) << preview->errors();
        simulator = std::make_unique<DeckSimulator>(display.name(), 2);
        ASSERT_TRUE(simulator->ready());
        ASSERT_TRUE(simulator->load(1, onAir));
        ASSERT_TRUE(simulator->play(1));

        run = std::make_unique<TrackingRun>(display.name(), DJSoftware::mixxx, 2,
                                            std::vector<CatalogTrack>{}, FollowMode::deck1);
        BridgeApp& app = run->app();
        app.controls.panel->show();
        app.page.pageHost->healthInterval = std::chrono::milliseconds(1500);
        app.page.sourceURL = QUrl(QString::fromStdString(preview->origin()) +
                                  QStringLiteral("/live-sidekar?compact=1&demo=1"));
        app.loadPage();
        run->start();
        ASSERT_TRUE(run->waitUntil([&] { return app.page.catalog.size() == 62; }, 40))
                << connection().toStdString();
        ASSERT_TRUE(playingOnAirWithin(60)) << "tracking never reached the track";
    }

    void TearDown() override {
        run.reset();
        simulator.reset();
        preview.reset();
    }

    BridgeApp& app() { return run->app(); }
    QString connection() { return app().controls.connectionLabel->text(); }
    QString problems() {
        return app().controls.problemLabel->isHidden() ? QString()
                                                       : app().controls.problemLabel->text();
    }

    // A "playing" cycle for the track on air, published from now on, within `ticks`.
    bool playingOnAirWithin(int ticks) {
        const size_t from = run->cycles().size();
        return run->waitUntil(
                [&] {
                    const auto& cycles = run->cycles();
                    for (size_t i = from; i < cycles.size(); ++i) {
                        if (cycles[i].result.status == QLatin1String("playing") &&
                            cycles[i].result.trackId == onAir.id) {
                            return true;
                        }
                    }
                    return false;
                },
                ticks);
    }

    // The page's own status text (what the audience page shows).
    QString pageStatus() { return pageText(QStringLiteral("sidekar-status")); }

    QString pageText(const QString& elementId) {
        QString value;
        bool done = false;
        app().page.pageHost->page->runJavaScript(
                QStringLiteral("(document.getElementById('%1') || {}).textContent || ''")
                        .arg(elementId),
                QWebEngineScript::MainWorld, [&](const QVariant& result) {
                    value = result.toString();
                    done = true;
                });
        run->waitUntil([&] { return done; }, 5);
        return value;
    }

    // Whether the running preview received a "playing" report for the track on air.
    bool serviceHeardOnAir() {
        httplib::Client client = preview->client();
        const auto answer = client.Get("/api/live-sidekar-performance?event=demo");
        if (!answer || answer->status != 200) {
            return false;
        }
        const nlohmann::json listing = nlohmann::json::parse(answer->body);
        for (const auto& report : listing["reports"]) {
            if (report["status"] == "playing" && report["trackId"] == onAir.id.toStdString()) {
                return true;
            }
        }
        return false;
    }

    PrivateDisplay display;
    std::unique_ptr<PreviewProcess> preview;
    std::unique_ptr<DeckSimulator> simulator;
    std::unique_ptr<TrackingRun> run;
};

TEST_F(LiveSetFaults, KilledPageProcessIsReloadedAndTrackingResumes) {
    const qint64 renderer = app().page.pageHost->page->renderProcessPid();
    ASSERT_GT(renderer, 0);
    const quint64 loadBefore = app().page.loadSerial;
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);

    const QString said = PageTexts::processEnded + QStringLiteral(
                                                           " Nouvel essai automatique "
                                                           "dans 5 s.");
    ASSERT_TRUE(run->waitUntil([&] { return connection() == said; }, 10))
            << connection().toStdString();
    EXPECT_EQ(problems(), said);

    // Reloaded by itself, catalog back, tracking on again and the page told.
    ASSERT_TRUE(run->waitUntil(
            [&] { return app().page.loadSerial > loadBefore && app().page.catalog.size() == 62; },
            30))
            << connection().toStdString();
    EXPECT_EQ(problems(), QString());
    ASSERT_TRUE(playingOnAirWithin(60)) << "tracking did not resume";
    EXPECT_TRUE(app().tracking.enabled);
    EXPECT_TRUE(run->waitUntil([&] { return pageStatus() == QStringLiteral("En lecture"); }, 10));
    EXPECT_NE(app().page.pageHost->page->renderProcessPid(), renderer);
}

TEST_F(LiveSetFaults, KilledAndRestartedServiceIsNamedThenReconnectedByItself) {
    const int port = preview->port();
    preview->kill();

    ASSERT_TRUE(run->waitUntil([&] { return connection() == RecoveryTexts::unreachableLine; }, 15))
            << connection().toStdString();
    EXPECT_TRUE(
            problems().startsWith(QStringLiteral("ZIX RAVERER injoignable (connexion "
                                                 "refusée")))
            << problems().toStdString();
    // Reading the decks goes on meanwhile.
    EXPECT_TRUE(playingOnAirWithin(10));
    EXPECT_EQ(connection(), RecoveryTexts::unreachableLine);

    const quint64 loadBefore = app().page.loadSerial;
    preview = std::make_unique<PreviewProcess>(
            std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(preview->running()) << preview->errors();
    ASSERT_TRUE(run->waitUntil(
            [&] { return app().page.loadSerial > loadBefore && app().page.catalog.size() == 62; },
            40))
            << connection().toStdString();
    EXPECT_EQ(problems(), QString());
    EXPECT_TRUE(connection().startsWith(QStringLiteral("Sidekar connecté · 62 titres")))
            << connection().toStdString();
    ASSERT_TRUE(playingOnAirWithin(60));
    // The restarted service hears the set again.
    EXPECT_TRUE(run->waitUntil([&] { return serviceHeardOnAir(); }, 20))
            << pageText(QStringLiteral("sidekar-report-line")).toStdString();
}

}  // namespace
}  // namespace zix::e2e
