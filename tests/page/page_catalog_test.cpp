// The page and the panel in the real web engine: the catalog the page posts, the status
// event the panel sends back, the catalogs it refuses, reloads and the demonstration page.
#include "app/page/page_catalog.h"
#include "app/page/page_scripts.h"
#include "main_thread_stall_watch.h"
#include "page_fixture.h"
#include "preview_process.h"
#include "service/bridge_ravererion.h"
#include "test_site.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QWebEngineScriptCollection>

namespace zix::testing {
namespace {

using preview::testing::PreviewProcess;

int authorizationScripts(QWebEnginePage& page) {
    return static_cast<int>(page.scripts().find(QString::fromUtf8(authorizationScriptName)).size());
}

class PreviewPageTest : public PageFixture {
protected:
    QString demoAddress() const {
        return QString::fromStdString(preview.origin()) + "/live-sidekar?compact=1&demo=1";
    }

    // The demonstration page, loaded, its catalog accepted.
    void openDemo() {
        ASSERT_TRUE(preview.running());
        ASSERT_TRUE(open(demoAddress()));
        ASSERT_TRUE(waitUntil([this] { return !app->page.catalogKey.isEmpty(); }))
                << connectionLine().toStdString();
    }

    PreviewProcess preview;
};

TEST_F(PreviewPageTest, PostedCatalogIsAcceptedAndPublishedResultsReachThePage) {
    openDemo();
    EXPECT_EQ(app->page.eventId, "demo");
    EXPECT_EQ(app->page.catalog.size(), 62u);
    EXPECT_EQ(connectionLine(), "Sidekar connecté · 62 titres disponibles · 127.0.0.1");
    EXPECT_EQ(eval("zixSidekarPreview.catalogKey()").toString(), app->page.catalogKey);
    // Acceptance publishes "reading", which the page shows.
    ASSERT_TRUE(waitUntil([this] { return text("sidekar-status") == "Lecture des platines…"; }));
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Catalogue associé. Recherche automatique du logiciel et de ses platines…");

    const QString note = QStringLiteral("Note « longue » ") + QString(290, QChar(u'x'));
    app->publish({"playing", QStringLiteral("demo-008"), 2, note}, 1'700'000'000'000);
    ASSERT_TRUE(waitUntil([this] { return text("sidekar-deck") == "Platine 2"; }));
    EXPECT_EQ(text("sidekar-status"), "En lecture");
    EXPECT_EQ(text("sidekar-track-title"), "Levels");
    EXPECT_EQ(text("sidekar-note"), note.left(240));
    EXPECT_EQ(app->controls.statusLabel->text(), note) << "the panel keeps the whole note";

    // The page reports what it received to the service: the eleven keys, nulls included.
    app->publish({"reading", std::nullopt, std::nullopt, "Lecture"});
    httplib::Client client = preview.client();
    ASSERT_TRUE(waitUntil([&] {
        auto res = client.Get("/api/live-sidekar-performance?event=demo");
        return res && nlohmann::json::parse(res->body)["reports"].size() >= 3;
    }));
    const auto reports = nlohmann::json::parse(
            client.Get("/api/live-sidekar-performance?event=demo")->body)["reports"];
    const auto find = [&](const std::string& note) {
        for (const auto& report : reports) {
            if (report["note"] == note) {
                return report;
            }
        }
        return nlohmann::json();
    };
    const auto playing = find(note.left(240).toStdString());
    ASSERT_FALSE(playing.is_null());
    EXPECT_EQ(playing["source"], "rekordbox");
    EXPECT_EQ(playing["deckCount"], 2);
    EXPECT_EQ(playing["trackId"], "demo-008");
    EXPECT_EQ(playing["deck"], 2);
    EXPECT_EQ(playing["observedAt"], 1'700'000'000'000);
    EXPECT_EQ(playing["followKind"], "manual");
    EXPECT_EQ(playing["audibleConfirmed"], false);
    const auto reading = find("Lecture");
    ASSERT_FALSE(reading.is_null());
    EXPECT_TRUE(reading["trackId"].is_null());
    EXPECT_TRUE(reading["deck"].is_null());
    EXPECT_EQ(reading["observedAt"], nowMs);
}

// How the deck is followed reaches the page and, through it, the service: "audible" with
// Auto (audibleConfirmed only for a confirmed playing deck), "sync-master" when MASTER is
// followed, "manual" otherwise; read when the result is published.
TEST_F(PreviewPageTest, FollowKindAndAudibleConfirmationReachTheService) {
    openDemo();
    ASSERT_EQ(app->setup.followModes.front(), FollowMode::master);
    const struct {
        const char* note;
        bool autoOn;
        FollowMode followed;
        bool confirmed;
        const char* status;
        const char* followKind;
        bool audibleConfirmed;
    } cases[] = {
            {"auto-playing", true, FollowMode::deck1, true, "playing", "audible", true},
            {"auto-paused", true, FollowMode::deck1, true, "paused", "audible", false},
            {"auto-unconfirmed", true, FollowMode::deck2, false, "playing", "audible", false},
            {"auto-over-master", true, FollowMode::master, true, "playing", "audible", true},
            {"master", false, FollowMode::master, false, "playing", "sync-master", false},
            {"manual", false, FollowMode::deck2, false, "playing", "manual", false},
    };
    for (const auto& c : cases) {
        app->controls.audibleToggle->setChecked(c.autoOn);
        const auto& modes = app->setup.followModes;
        app->controls.modePicker->setCurrentIndex(static_cast<int>(
                std::find(modes.begin(), modes.end(), c.followed) - modes.begin()));
        app->tracking.audibleConfirmed = c.confirmed;
        app->publish({c.status, QStringLiteral("demo-008"), 2, QString::fromUtf8(c.note)},
                     1'700'000'000'000);
    }
    httplib::Client client = preview.client();
    nlohmann::json reports;
    ASSERT_TRUE(waitUntil([&] {
        auto res = client.Get("/api/live-sidekar-performance?event=demo");
        if (!res) {
            return false;
        }
        reports = nlohmann::json::parse(res->body)["reports"];
        return std::all_of(std::begin(cases), std::end(cases), [&](const auto& c) {
            return std::any_of(reports.begin(), reports.end(),
                               [&](const auto& report) { return report["note"] == c.note; });
        });
    }));
    // The service takes its last report as what plays: they land in the order published.
    std::vector<std::string> landed;
    for (const auto& report : reports) {
        landed.push_back(report["note"].get<std::string>());
    }
    std::vector<std::string> published;
    for (const auto& c : cases) {
        published.push_back(c.note);
    }
    std::erase_if(landed, [&](const std::string& note) {
        return std::find(published.begin(), published.end(), note) == published.end();
    });
    EXPECT_EQ(landed, published);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto found = std::find_if(reports.begin(), reports.end(), [&](const auto& report) {
            return report["note"] == c.note;
        });
        ASSERT_NE(found, reports.end());
        EXPECT_EQ((*found)["followKind"], c.followKind);
        EXPECT_EQ((*found)["audibleConfirmed"], c.audibleConfirmed);
    }
}

// At the panel's minimum width the page never scrolls sideways: the demonstration page
// fits the page view, with the settings shown or hidden.
TEST_F(PreviewPageTest, PageFitsThePanelAtItsMinimumWidth) {
    openDemo();
    FloatingPanel& panel = *app->controls.panel;
    for (const bool settingsShown : {false, true}) {
        SCOPED_TRACE(settingsShown);
        if (app->controls.settingsStack->isVisible() != settingsShown) {
            app->toggleSettings();
        }
        panel.resize(panel.minimumSize());
        ASSERT_TRUE(waitUntil([&] {
            return std::abs(eval("window.innerWidth").toInt() - app->controls.web->width()) <= 1;
        }));
        const int scrollWidth = eval("document.scrollingElement.scrollWidth").toInt();
        const int clientWidth = eval("document.scrollingElement.clientWidth").toInt();
        EXPECT_GT(clientWidth, 0);
        EXPECT_LE(scrollWidth, clientWidth) << "page view " << app->controls.web->width();
        if (const QByteArray folder = qgetenv("ZIX_SCREENSHOT_DIR"); !folder.isEmpty()) {
            panel.grab().save(QString::fromLocal8Bit(folder) +
                              QStringLiteral("/panel-minimum-%1.png").arg(settingsShown));
        }
    }
}

// The page is drawn in software: it shows on screen, and no OpenGL driver (Mesa's
// llvmpipe and LLVM, about 90 MB resident on a machine without a GPU) was loaded for it.
// Run on xcb (page.xcb.*): the offscreen platform of the other page tests has a GLX of its
// own that the panel never uses.
TEST_F(PreviewPageTest, ThePageIsDrawnWithoutOpenGL) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "checked on xcb, where the panel runs";
    }
    openDemo();
    QWidget& web = *app->controls.web;
    ASSERT_TRUE(waitUntil([&] {
        const QImage drawn = web.grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < drawn.height(); y += 4) {
            for (int x = 0; x < drawn.width(); x += 4) {
                colours.insert(drawn.pixel(x, y));
            }
        }
        return colours.size() > 8;
    })) << "the page view stays blank";

    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libLLVM"));
    EXPECT_FALSE(mapped.contains("_dri.so"));
}

TEST_F(PreviewPageTest, RefusedCatalogsChangeNothing) {
    openDemo();
    const QString key = app->page.catalogKey;
    const auto generation = app->tracking.generation;
    const QString line = connectionLine();
    const QString tracks20001 =
            "Array.from({length: 20001}, (_, i) => ({id: 't' + i, title: 'T', artist: 'A'}))";
    const struct {
        const char* label;
        QString body;
    } cases[] = {
            {"20,001 tracks",
             "{type: 'catalog', eventId: 'x', catalogKey: 'k', tracks: " + tracks20001 + "}"},
            {"duplicate id",
             "{type: 'catalog', eventId: 'x', catalogKey: 'k', tracks: [{id: 'a', title: 'A', "
             "artist: 'B'}, {id: 'a', title: 'C', artist: 'D'}]}"},
            {"empty artist",
             "{type: 'catalog', eventId: 'x', catalogKey: 'k', tracks: [{id: 'a', title: 'A', "
             "artist: ''}]}"},
            {"101-character event id",
             "{type: 'catalog', eventId: 'e'.repeat(101), catalogKey: 'k', tracks: []}"},
            {"type status", "{type: 'status', eventId: 'x', catalogKey: 'k', tracks: []}"},
            {"not an object", "'catalog'"},
    };
    int posted = app->page.pageHost->messagesSeen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        post(c.body);
        ASSERT_TRUE(seen(++posted));
        EXPECT_EQ(app->page.catalogKey, key);
        EXPECT_EQ(app->page.eventId, "demo");
        EXPECT_EQ(app->page.catalog.size(), 62u);
        EXPECT_EQ(app->tracking.generation, generation);
        EXPECT_EQ(connectionLine(), line);
    }

    // Twenty thousand tracks pass, and an empty list too; each replaces the catalog whole.
    post("{type: 'catalog', eventId: 'big', catalogKey: 'k2', tracks: " + tracks20001 +
         ".slice(1)}");
    ASSERT_TRUE(waitUntil([this] { return app->page.eventId == "big"; }));
    EXPECT_EQ(app->page.catalog.size(), 20000u);
    EXPECT_EQ(connectionLine(), "Sidekar connecté · 20000 titres disponibles · 127.0.0.1");
    post("{type: 'catalog', eventId: 'none', catalogKey: 'k3', tracks: []}");
    ASSERT_TRUE(waitUntil([this] { return app->page.eventId == "none"; }));
    EXPECT_TRUE(app->page.catalog.empty());
    EXPECT_EQ(connectionLine(), "Sidekar connecté · 0 titres disponibles · 127.0.0.1");
}

// A page posting valid catalogs of 20,000 tracks back to back: the panel keeps answering, the
// page's latest catalog is the one taken, and the drops are journaled once.
TEST_F(PreviewPageTest, AFloodOfCatalogsNeverHoldsThePanel) {
    openDemo();
    eval("window.flood = Array.from({length: 20000}, (_, i) => ({id: 'piste-' + i,"
         "  title: 'Titre numéro ' + i + ' (version longue)', artist: 'Artiste ' + (i % 700)})),"
         " 0");
    const MainThreadStallWatch watch;
    eval("for (let n = 1; n <= 30; ++n) window.webkit.messageHandlers.zixBridge.postMessage("
         "  {type: 'catalog', eventId: 'flood', catalogKey: 'k' + n, tracks: window.flood}), 0");
    ASSERT_TRUE(waitUntil([this] { return app->page.catalogKey == "k30"; }, 60));
    std::cout << "[ longest main-thread stall ] " << watch.longest().count() << " ms\n";
    EXPECT_LT(watch.longest(), std::chrono::milliseconds(100));
    EXPECT_EQ(app->page.catalog.size(), 20000u);
    const QString dropped = QStringLiteral(
            "La page envoie trop de messages : seul le plus récent est lu, au plus un par "
            "seconde.");
    const auto& journal = app->journal.diagnostics;
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [&](const QString& line) { return line.endsWith(dropped); }),
              1);
}

TEST_F(PreviewPageTest, CatalogTextsArriveWithoutBidirectionalControls) {
    openDemo();
    // Every control in the title and artist; the id goes back to the page as it came.
    const QString controls = QStringLiteral(
            "\\u202A\\u202B\\u202C\\u202D\\u202E\\u2066\\u2067\\u2068\\u2069\\u200E\\u200F\\u061C");
    post("{type: 'catalog', eventId: 'bidi', catalogKey: 'k', tracks: [{id: 'id\\u202E1', "
         "title: '\\u202Etxt.exe" +
         controls + "', artist: '" + controls + "Avi\\u2067cii'}]}");
    ASSERT_TRUE(waitUntil([this] { return app->page.eventId == "bidi"; }));
    ASSERT_EQ(app->page.catalog.size(), 1u);
    EXPECT_EQ(app->page.catalog[0].title, "txt.exe");
    EXPECT_EQ(app->page.catalog[0].artist, "Avicii");
    EXPECT_EQ(app->page.catalog[0].id, QStringLiteral("id\u202E1"));
}

TEST_F(PreviewPageTest, OversizedMessagesAreDroppedBeforeParsing) {
    openDemo();
    // A valid catalog of 20,000 tracks whose texts are all at their longest, in accented
    // letters: about 10 MB, over the bound. It never reaches the panel's parser; the small
    // catalog after it does.
    eval("window.bigCatalog = {type: 'catalog', eventId: 'big', catalogKey: 'k-big',"
         "  tracks: Array.from({length: 20000}, (_, i) => ({id: String(i).padEnd(100, 'i'),"
         "    title: 'é'.repeat(120), artist: 'è'.repeat(100)}))}, 0");
    EXPECT_GT(
            eval("new TextEncoder().encode(JSON.stringify(window.bigCatalog)).length").toLongLong(),
            maximumPageMessageBytes);
    const int posted = app->page.pageHost->messagesSeen;
    post("window.bigCatalog");
    post("{type: 'catalog', eventId: 'small', catalogKey: 'k-small', tracks: []}");
    ASSERT_TRUE(waitUntil([this] { return app->page.eventId == "small"; }));
    EXPECT_EQ(app->page.pageHost->messagesSeen, posted + 1) << "the oversized body was sent on";
    spin(300);
    EXPECT_EQ(app->page.eventId, "small");
    EXPECT_TRUE(app->page.catalog.empty());
}

TEST_F(PreviewPageTest, AnotherOriginIsNoLongerTrusted) {
    openDemo();
    // The same page, but the panel now trusts another origin (as after an address change).
    app->page.sourceURL =
            QUrl(QString::fromStdString("http://localhost:" + std::to_string(preview.port())) +
                 "/live-sidekar?compact=1&demo=1");
    app->page.eventId.clear();
    app->page.catalogKey.clear();
    const int posted = app->page.pageHost->messagesSeen;
    eval("zixSidekarPreview.postCatalog(), 0");
    ASSERT_TRUE(seen(posted + 1));
    EXPECT_TRUE(app->page.catalogKey.isEmpty());

    // Nor does a status event go to a page of another origin.
    app->page.eventId = "demo";
    app->page.catalogKey = "k";
    ASSERT_TRUE(waitUntil([this] { return text("sidekar-status") == "Lecture des platines…"; }));
    const QString before = text("sidekar-status");
    app->publish({"playing", QStringLiteral("demo-001"), 1, "non envoyé"});
    spin(500);
    EXPECT_EQ(text("sidekar-status"), before);
}

TEST_F(PreviewPageTest, ReloadsClearTheEventAndLeaveOneWatch) {
    // A long watch, and loads far apart, so that a busy machine cannot blur which load's
    // watch fired.
    app->page.pageHost->watchDelay = std::chrono::milliseconds(6000);
    app->page.token = QStringLiteral("0123abcd");
    openDemo();
    EXPECT_EQ(authorizationScripts(page()), 1);
    app->reloadSidekar();
    app->reloadSidekar();
    EXPECT_TRUE(app->page.catalogKey.isEmpty());
    EXPECT_TRUE(app->page.catalog.empty());
    EXPECT_EQ(authorizationScripts(page()), 1) << "reloads do not pile up scripts";
    EXPECT_EQ(page().scripts().toList().size(), 4);
    EXPECT_EQ(connectionLine(), "Chargement · 127.0.0.1");

    // After a reload, status events wait for the catalog again.
    app->publish({"playing", QStringLiteral("demo-001"), 1, "rien"});
    ASSERT_TRUE(waitUntil([this] { return !app->page.catalogKey.isEmpty(); }));
    spin(6500);
    EXPECT_EQ(app->page.pageHost->watchReports, 0) << "the catalog came in time";

    // A page that never posts a catalog: one watch message, after the last reload only.
    preview.stop();
    TestSite site;
    site.page("/live-sidekar", "<p>Pas de catalogue</p>");
    app->page.sourceURL = QUrl(QString::fromStdString(site.origin()) + "/live-sidekar");
    app->loadPage();
    spin(3000);
    app->reloadSidekar();
    spin(4500);
    EXPECT_EQ(app->page.pageHost->watchReports, 0) << "the first load's watch does nothing";
    ASSERT_TRUE(waitUntil([this] { return app->page.pageHost->watchReports > 0; }));
    spin(1000);
    EXPECT_EQ(app->page.pageHost->watchReports, 1);
    EXPECT_TRUE(app->page.pageLoaded);
    EXPECT_EQ(connectionLine(),
              "Page chargée, catalogue non reçu. Vérifiez l’association ou cliquez Recharger le "
              "Sidekar.");
}

TEST_F(PreviewPageTest, DemoDropsTheToken) {
    app->page.token = QStringLiteral("0123abcd");
    openDemo();
    ASSERT_EQ(authorizationScripts(page()), 1);
    app->loadDemo();
    EXPECT_FALSE(app->page.token);
    EXPECT_EQ(app->page.sourceURL, BridgeRavererion::demo());
    EXPECT_EQ(authorizationScripts(page()), 0);
    EXPECT_EQ(page().scripts().toList().size(), 3)
            << "only the message channel and the frames' file-input watch";
}

TEST_F(PageFixture, MessagesFromAFrameNeverReachThePanel) {
    TestSite site;
    site.page("/live-sidekar", "<iframe id=f src='/frame'></iframe>");
    site.page("/frame",
              "<script>window.tries = [typeof window.webkit];"
              "document.dispatchEvent(new CustomEvent('zix-bridge-message', {detail: "
              "JSON.stringify({type: 'catalog', eventId: 'frame', catalogKey: 'k', tracks: "
              "[]})}));</script>");
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    ASSERT_TRUE(waitUntil([this] {
        return eval("!!(document.getElementById('f').contentWindow.tries)").toBool();
    }));
    EXPECT_EQ(eval("document.getElementById('f').contentWindow.tries[0]").toString(), "undefined");
    // The main frame's own post goes through; the frame's never arrived.
    post("{type: 'catalog', eventId: 'main', catalogKey: 'k', tracks: []}");
    ASSERT_TRUE(waitUntil([this] { return app->page.eventId == "main"; }));
    spin(300);
    EXPECT_EQ(app->page.pageHost->messagesSeen, 1);
    EXPECT_EQ(connectionLine(), "Sidekar connecté · 0 titres disponibles · 127.0.0.1");
}

}  // namespace
}  // namespace zix::testing
