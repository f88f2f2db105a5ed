// The panel recovers by itself: a page that cannot load is tried again on a schedule, a
// service that stops answering is named on the connection line and in the problems line,
// and its return reloads the page without a click. Real web engine, real preview service.
#include "app/page/page_recovery.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "page_fixture.h"
#include "preview_process.h"
#include "service/bridge_ravererion.h"
#include "service/transport_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTcpServer>

namespace zix::testing {
namespace {

using preview::testing::PreviewProcess;

class RecoveryTest : public PageFixture {
protected:
    static QString demoPath() { return QStringLiteral("/live-sidekar?compact=1&demo=1"); }
    static QString demoAt(int port) {
        return QStringLiteral("http://127.0.0.1:%1").arg(port) + demoPath();
    }
    // A port on which nothing listens.
    static int freePort() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }
    static std::unique_ptr<PreviewProcess> previewOn(int port) {
        return std::make_unique<PreviewProcess>(
                std::vector<std::string>{"--port", std::to_string(port)});
    }
    QString problemLine() const {
        return app->controls.problemLabel->isHidden() ? QString()
                                                      : app->controls.problemLabel->text();
    }
    bool catalogArrived(int seconds) {
        return waitUntil([this] { return !app->page.catalogKey.isEmpty(); }, seconds);
    }
    // What the page last said about its report to the service.
    QString reportLine() { return text(QStringLiteral("sidekar-report-line")); }
};

TEST_F(RecoveryTest, PageThatCannotLoadIsTriedAgainOnTheScheduleAndComesBack) {
    const int port = freePort();
    const QString refused =
            PageTexts::connectionFailed("127.0.0.1", networkFailureText(NetworkFailure::refused));
    ASSERT_TRUE(open(demoAt(port)));
    ASSERT_TRUE(app->page.pageFailed);
    EXPECT_EQ(connectionLine(), refused + " Nouvel essai automatique dans 5 s.");
    EXPECT_EQ(problemLine(), connectionLine()) << "shown where the DJ sees it";
    const quint64 firstLoad = app->page.loadSerial;

    // The first automatic try meets the same closed port: the next wait is longer.
    ASSERT_TRUE(waitUntil([&] { return app->page.loadSerial > firstLoad && app->page.pageFailed; },
                          15));
    EXPECT_EQ(connectionLine(), refused + " Nouvel essai automatique dans 10 s.");
    EXPECT_TRUE(std::any_of(app->journal.diagnostics.begin(), app->journal.diagnostics.end(),
                            [&](const QString& line) {
                                return line.endsWith(refused +
                                                     " Nouvel essai automatique dans "
                                                     "10 s.");
                            }));

    // The service starts: the second automatic try loads the page; nobody clicked.
    const auto preview = previewOn(port);
    ASSERT_TRUE(preview->running()) << preview->errors();
    ASSERT_TRUE(catalogArrived(25)) << connectionLine().toStdString();
    EXPECT_EQ(connectionLine(), "Sidekar connecté · 62 titres disponibles · 127.0.0.1");
    EXPECT_EQ(problemLine(), QString());
    EXPECT_EQ(app->page.automaticReloads, 0);
}

TEST_F(RecoveryTest, StoppedServiceIsNamedAndItsReturnReloadsThePage) {
    auto preview = std::make_unique<PreviewProcess>();
    ASSERT_TRUE(preview->running());
    const int port = preview->port();
    app->page.pageHost->healthInterval = std::chrono::milliseconds(1000);
    ASSERT_TRUE(open(demoAt(port)));
    ASSERT_TRUE(catalogArrived(20));
    app->publish({"reading", std::nullopt, std::nullopt, "Lecture"});
    ASSERT_TRUE(waitUntil([this] { return reportLine() == "Statut transmis à ZIX RAVERER."; }));

    preview->stop();
    ASSERT_TRUE(
            waitUntil([this] { return connectionLine() == RecoveryTexts::unreachableLine; }, 10))
            << connectionLine().toStdString();
    EXPECT_EQ(problemLine(),
              RecoveryTexts::unreachableProblem(networkFailureText(NetworkFailure::refused)));
    EXPECT_EQ(app->controls.connectionLabel->palette().color(QPalette::WindowText),
              QColor(255, 159, 10));
    // Meanwhile the page's own reports fail, and the page says so too.
    app->publish({"paused", std::nullopt, 1, "Pause"});
    EXPECT_TRUE(waitUntil([this] { return reportLine().startsWith("Statut non transmis"); }));
    EXPECT_EQ(connectionLine(), RecoveryTexts::unreachableLine) << "nothing pretends otherwise";

    const quint64 loadBefore = app->page.loadSerial;
    preview = previewOn(port);
    ASSERT_TRUE(preview->running()) << preview->errors();
    ASSERT_TRUE(waitUntil([&] { return app->page.loadSerial > loadBefore; }, 20))
            << "reloaded by itself";
    ASSERT_TRUE(catalogArrived(20)) << connectionLine().toStdString();
    EXPECT_EQ(connectionLine(), "Sidekar connecté · 62 titres disponibles · 127.0.0.1");
    EXPECT_EQ(problemLine(), QString());
    app->publish({"reading", std::nullopt, std::nullopt, "De retour"});
    EXPECT_TRUE(waitUntil([this] { return reportLine() == "Statut transmis à ZIX RAVERER."; }));
}

TEST_F(RecoveryTest, TheHostedServiceOutOfReachPointsToTheLocalPreviewOnce) {
    // The address a package opens first, out of reach from here: a host under .example never
    // resolves (a build for a live service has nothing to show here).
    const QString host = BridgeRavererion::site().host();
    if (!host.endsWith(QLatin1String(".example"))) {
        GTEST_SKIP() << "this build's service address may be live: " << host.toStdString();
    }
    app->page.pageHost->requestTimeout = std::chrono::milliseconds(5000);
    ASSERT_TRUE(open(BridgeRavererion::demo().toString()));
    ASSERT_TRUE(app->page.pageFailed);
    const QRegularExpression shape(
            "^Connexion impossible à " + QRegularExpression::escape(host) +
            " \\(([^)]*)\\)\\. Vérifiez Internet, ou essayez l’aperçu local : lancez "
            "sidekar-preview \\(paquet zix-sidekare-tools\\) puis Réglages → Adresse… → "
            "http://127\\.0\\.0\\.1:8787\\. Nouvel essai automatique dans 5 s\\.$");
    const QRegularExpressionMatch match = shape.match(problemLine());
    ASSERT_TRUE(match.hasMatch()) << problemLine().toStdString();
    // Whatever went wrong on the way, the reason only names it.
    QStringList reasons;
    for (NetworkFailure failure :
         {NetworkFailure::timedOut, NetworkFailure::refused, NetworkFailure::hostUnknown,
          NetworkFailure::tls, NetworkFailure::redirectRefused, NetworkFailure::connectionLost,
          NetworkFailure::offline, NetworkFailure::proxy, NetworkFailure::other}) {
        reasons << networkFailureText(failure);
    }
    EXPECT_TRUE(reasons.contains(match.captured(1))) << match.captured(1).toStdString();
}

TEST_F(RecoveryTest, OnlyAReloadTheDjAskedForForgetsTheAudibleAdapter) {
    const QString refusedAddress = demoAt(freePort());
    const struct {
        const char* name;
        std::function<void()> reload;
        bool kept;
    } cases[] = {
            // The page could not load: its automatic retry comes, without waiting 5 s.
            {"automatic reload", [this] { app->page.pageHost->retryTimer->start(0); }, true},
            {"the DJ's reload", [this] { app->reloadSidekar(); }, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(open(refusedAddress));
        ASSERT_TRUE(app->page.pageFailed);
        const QString file = folder.filePath(QStringLiteral("live.zixlive"));
        app->setup.signalURL = file;
        app->controls.audibleToggle->setChecked(true);
        app->controls.modePicker->setEnabled(false);
        const quint64 load = app->page.loadSerial;
        entry.reload();
        ASSERT_TRUE(waitUntil([&] { return app->page.loadSerial > load; }, 10));
        // The toggle on is what tells the page "audible" as the follow kind.
        EXPECT_EQ(app->controls.audibleToggle->isChecked(), entry.kept);
        EXPECT_EQ(app->setup.signalURL, entry.kept ? std::optional<QString>(file) : std::nullopt);
        EXPECT_EQ(app->controls.modePicker->isEnabled(), !entry.kept);
    }
}

TEST_F(RecoveryTest, RefusalsAreNotTriedAgain) {
    // A page the service refuses (404) waits for the DJ: trying again would meet it again.
    PreviewProcess preview;
    ASSERT_TRUE(preview.running());
    ASSERT_TRUE(open(QString::fromStdString(preview.origin()) + "/pas-de-page"));
    ASSERT_TRUE(app->page.pageFailed);
    EXPECT_EQ(connectionLine(), PageTexts::httpError(404));
    EXPECT_FALSE(app->page.pageHost->retryTimer->isActive());
}

}  // namespace
}  // namespace zix::testing
