// Where the page may go: external navigation, new windows, redirects, HTTP errors, failed
// and slow connections, downloads and file choices, each with the panel's text.
#include "app/page/download_staging.h"
#include "app/page/page_downloads.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "page_fixture.h"
#include "service/transport_error.h"
#include "test_site.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <functional>
#include <thread>

#include <csignal>

namespace zix::testing {
namespace {

qint64 bytesUnder(const QString& path);

class PolicyTest : public PageFixture {
protected:
    QString at(const std::string& path) const {
        return QString::fromStdString(site.origin() + path);
    }
    bool opened(const std::string& path) { return open(at(path)); }

    // A real mouse click in the middle of an element of the main frame (a user gesture).
    void click(const QString& elementId) {
        const QVariantList box =
                eval(QStringLiteral("(() => { const r = document.getElementById('%1')"
                                    ".getBoundingClientRect(); return [r.x + r.width / 2, "
                                    "r.y + r.height / 2]; })()")
                             .arg(elementId))
                        .toList();
        ASSERT_EQ(box.size(), 2);
        QWidget* target = app->page.pageHost->view->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {},
                          QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble())));
    }

    bool orangeFailure(const QString& text) {
        return waitUntil([&] { return connectionLine() == text; }, 10) && app->page.pageFailed &&
               app->controls.connectionLabel->palette().color(QPalette::WindowText) ==
                       QColor(255, 159, 10);
    }

    TestSite site;
};

// The page and the engine's own texts speak French whatever the machine's locale.
TEST_F(PolicyTest, ThePageIsAskedForInFrench) {
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--lang=fr"));
    site.page("/live-sidekar", "<input type=file id=f>");
    ASSERT_TRUE(open(QString::fromStdString(site.origin()) + "/live-sidekar"));
    const auto seen = site.seenAt("/live-sidekar");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().acceptLanguage.rfind("fr-FR", 0), 0u) << seen.front().acceptLanguage;
    EXPECT_TRUE(eval("navigator.language").toString().startsWith("fr"));
}

TEST_F(PolicyTest, ExternalLinksAndWindowsAreRefusedAndReported) {
    site.page("/live-sidekar", "<a id=ext href='" + site.otherOrigin() +
                                       "/elsewhere'>ailleurs</a><br>"
                                       "<a id=win target=_blank href='" +
                                       site.otherOrigin() +
                                       "/popup'>fenêtre</a><br>"
                                       "<a id=same href='/live-sidekar?page=2#x'>même site</a>");
    ASSERT_TRUE(opened("/live-sidekar"));
    // The page's isolated world reported its document for this load.
    EXPECT_TRUE(waitUntil(
            [this] { return app->page.pageHost->documentSerial == app->page.loadSerial; }));
    app->tracking.enabled = true;
    eval("document.getElementById('ext').click(), 0");
    EXPECT_TRUE(orangeFailure(PageTexts::navigationRefused));
    EXPECT_FALSE(app->tracking.enabled) << "a page failure stops tracking";
    EXPECT_TRUE(site.seenAt("/elsewhere").empty());

    ASSERT_TRUE(opened("/live-sidekar"));
    click("win");
    EXPECT_TRUE(orangeFailure(PageTexts::navigationRefused));
    EXPECT_TRUE(site.seenAt("/popup").empty());

    // Another page of the same origin is fine and leaves the page address alone.
    ASSERT_TRUE(opened("/live-sidekar"));
    const QUrl source = app->page.sourceURL;
    eval("document.getElementById('same').click(), 0");
    ASSERT_TRUE(waitUntil([&] { return page().url().query() == "page=2"; }));
    spin(300);
    EXPECT_FALSE(app->page.pageFailed);
    EXPECT_EQ(app->page.sourceURL, source);
}

TEST_F(PolicyTest, LeavingForABlankDocumentLeavesTheTrustedOrigin) {
    // about:blank belongs to no origin: the main frame going there is a refused navigation,
    // whichever way the page asks for it. A frame may still be blank.
    const struct {
        const char* label;
        const char* script;
    } ways[] = {
            {"location", "location.href = 'about:blank', 0"},
            {"location with a fragment", "location.assign('about:blank#x'), 0"},
            {"window.open in place", "window.open('about:blank', '_self'), 0"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        site.page("/live-sidekar", "<iframe id=f src='about:blank'></iframe><p>page</p>");
        ASSERT_TRUE(opened("/live-sidekar"));
        ASSERT_FALSE(app->page.pageFailed);
        app->tracking.enabled = true;
        eval(way.script);
        EXPECT_TRUE(orangeFailure(PageTexts::navigationRefused)) << connectionLine().toStdString();
        EXPECT_FALSE(app->tracking.enabled);
        // Not replaced by the loaded-page line when the blank document finishes.
        spin(500);
        EXPECT_EQ(connectionLine(), PageTexts::navigationRefused);
    }
}

TEST_F(PolicyTest, FramesElsewhereAreCancelledSilentlyAndFrameErrorsAllowed) {
    site.page("/live-sidekar", "<iframe src='" + site.otherOrigin() +
                                       "/frame'></iframe><iframe id=broken src='/broken'>"
                                       "</iframe>");
    site.answer("/broken", {500, "text/html", "<p id=b>erreur</p>", {}});
    site.page("/frame", "<p>ailleurs</p>");
    ASSERT_TRUE(opened("/live-sidekar"));
    ASSERT_TRUE(waitUntil([this] {
        return eval("(() => { const d = document.getElementById('broken').contentDocument;"
                    "  return !!(d && d.getElementById('b')); })()")
                .toBool();
    }));
    spin(300);
    EXPECT_FALSE(app->page.pageFailed);
    EXPECT_EQ(connectionLine(), "Page chargée · attente du catalogue · 127.0.0.1");
    EXPECT_TRUE(site.seenAt("/frame").empty());
}

TEST_F(PolicyTest, RedirectsAwayAndErrorPagesFailThePage) {
    site.redirect("/moved", site.otherOrigin() + "/live-sidekar");
    site.redirect("/moved-here", "/live-sidekar");
    site.page("/live-sidekar", "<p>ici</p>");
    ASSERT_TRUE(opened("/moved"));
    EXPECT_TRUE(orangeFailure(PageTexts::responseRefused));
    spin(300);
    EXPECT_EQ(connectionLine(), PageTexts::responseRefused) << "nothing replaces the failure";
    for (const auto& seen : site.seenAt("/live-sidekar")) {
        EXPECT_NE(seen.host.rfind("localhost", 0), 0u);
    }

    ASSERT_TRUE(opened("/moved-here"));
    EXPECT_FALSE(app->page.pageFailed);
    EXPECT_TRUE(app->page.pageLoaded);

    ASSERT_TRUE(opened("/missing"));
    EXPECT_TRUE(orangeFailure(PageTexts::httpError(404)));
}

TEST_F(PolicyTest, RefusedAndSlowConnectionsAreReported) {
    // Nothing listens on a port just let go: refused, said in French, tried again later.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    ASSERT_TRUE(open(QStringLiteral("http://127.0.0.1:%1/live-sidekar").arg(closedPort)));
    EXPECT_TRUE(orangeFailure(
            PageTexts::connectionFailed("127.0.0.1", networkFailureText(NetworkFailure::refused)) +
            " Nouvel essai automatique dans 5 s."));

    // A server that never answers: the watch speaks first, then the request times out.
    app->page.pageHost->watchDelay = std::chrono::milliseconds(700);
    app->page.pageHost->requestTimeout = std::chrono::milliseconds(1200);
    site.answer("/slow", {200, "text/html", "<p>trop tard</p>", {}});
    std::atomic<bool> release = false;
    httplib::Server silent;
    silent.Get("/live-sidekar", [&](const httplib::Request&, httplib::Response& response) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        response.set_content("late", "text/plain");
    });
    const int port = silent.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { silent.listen_after_bind(); });
    app->page.sourceURL = QUrl(QStringLiteral("http://127.0.0.1:%1/live-sidekar").arg(port));
    app->loadPage();
    EXPECT_TRUE(waitUntil([this] { return connectionLine() == PageTexts::connectionTooLong; }));
    EXPECT_FALSE(app->page.pageFailed);
    EXPECT_TRUE(orangeFailure(
            PageTexts::connectionFailed("127.0.0.1", networkFailureText(NetworkFailure::timedOut)) +
            " Nouvel essai automatique dans 5 s."));
    release = true;
    silent.stop();
    serving.join();
}

TEST_F(PolicyTest, DownloadsOfThePageOriginGoWhereTheDJSays) {
    site.page("/live-sidekar", "<a id=dl href='/file'>fichier</a>");
    site.answer("/file", {200,
                          "text/csv",
                          "id,title,artist\n",
                          {{"Content-Disposition", "attachment; filename=\"../x/liste.csv\""}}});
    ASSERT_TRUE(opened("/live-sidekar"));
    const QString destination = folder.filePath("choisi.csv");
    dialogs.saveAnswers.push_back(destination);
    eval("document.getElementById('dl').click(), 0");
    ASSERT_TRUE(waitUntil([&] {
        QFile file(destination);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "id,title,artist\n";
    }));
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const QString suggested = dialogs.saveRequests[0].suggestedName;
    EXPECT_TRUE(suggested.endsWith("liste.csv")) << suggested.toStdString();
    EXPECT_FALSE(suggested.contains('/'));

    // Cancelled: nothing is written.
    eval("document.getElementById('dl').click(), 0");
    ASSERT_TRUE(waitUntil([&] { return dialogs.saveRequests.size() == 2; }));
    spin(500);
    EXPECT_EQ(QDir(folder.path()).entryList({"*.csv*"}, QDir::Files).size(), 1);
    EXPECT_FALSE(app->page.pageFailed);
}

TEST_F(PolicyTest, ManyDownloadsAtOnceAreAskedOneAtATime) {
    // Fifteen frames each start an attachment, then the page moves on while the first save
    // panel is still open.
    std::string frames =
            "<script>function start() { for (let i = 0; i < 15; ++i) {"
            "  const f = document.createElement('iframe'); f.src = '/file-' + i;"
            "  document.body.appendChild(f); } }</script><p>page</p>";
    site.page("/live-sidekar", frames);
    for (int i = 0; i < 15; ++i) {
        const std::string name = "f-" + std::to_string(i) + ".csv";
        site.answer("/file-" + std::to_string(i),
                    {200,
                     "text/csv",
                     "id,title,artist\n",
                     {{"Content-Disposition", "attachment; filename=\"" + name + "\""}}});
        dialogs.saveAnswers.push_back(folder.filePath(QString::fromStdString(name)));
    }
    dialogs.saveDelay = std::chrono::milliseconds(400);
    ASSERT_TRUE(opened("/live-sidekar"));
    eval("start(), 0");
    ASSERT_TRUE(waitUntil([&] { return !dialogs.saveRequests.empty(); }));
    eval("location.href = '/live-sidekar?after=1', 0");
    ASSERT_TRUE(waitUntil(
            [&] { return dialogs.savePanelsOpen == 0 && !app->page.pageHost->downloads.asking; }));
    EXPECT_EQ(dialogs.mostSavePanelsAtOnce, 1);
    EXPECT_LE(dialogs.saveRequests.size(), 1 + DownloadQueue::limit);
    // The panel is still there and the page still answers.
    EXPECT_EQ(eval("location.search").toString(), "?after=1");
    EXPECT_FALSE(app->page.pageFailed);

    // A reload while a panel is open: what was waiting is cancelled, not asked for.
    dialogs.saveRequests.clear();
    ASSERT_TRUE(opened("/live-sidekar"));
    eval("start(), 0");
    ASSERT_TRUE(waitUntil(
            [&] { return app->page.pageHost->downloads.waiting.size() == DownloadQueue::limit; }));
    app->loadPage();
    EXPECT_TRUE(app->page.pageHost->downloads.waiting.empty());
    ASSERT_TRUE(waitUntil(
            [&] { return dialogs.savePanelsOpen == 0 && !app->page.pageHost->downloads.asking; }));
    // The panel open at the reload, and at most the few that arrived after it.
    EXPECT_LT(dialogs.saveRequests.size(), 1 + DownloadQueue::limit);
}

TEST_F(PolicyTest, NoTemporaryDownloadFileOutlivesItsDownload) {
    // Large enough for the engine to start writing before the DJ answers, who takes a moment.
    site.page("/live-sidekar", "<a id=dl href='/file'>fichier</a>");
    site.answer("/file", {200,
                          "application/octet-stream",
                          std::string(4 << 20, 'z'),
                          {{"Content-Disposition", "attachment; filename=\"set.bin\""}}});
    ASSERT_TRUE(opened("/live-sidekar"));
    const QString engineFolder = app->page.pageHost->profile->downloadPath();
    const QSet<QString> before = intermediateFiles(engineFolder);
    const auto leftovers = [&] {
        return (intermediateFiles(engineFolder) - before) + intermediateFiles(folder.path());
    };
    const struct {
        const char* ending;
        std::optional<QString> answer;
        bool reloadWhileAsked;
    } endings[] = {
            {"finished", folder.filePath("set.bin"), false},
            {"refused in the save panel", std::nullopt, false},
            {"cancelled by a reload while the panel is open", folder.filePath("tard.bin"), true},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.ending);
        dialogs.saveRequests.clear();
        dialogs.saveAnswers.push_back(ending.answer);
        dialogs.saveDelay = std::chrono::milliseconds(ending.reloadWhileAsked ? 1500 : 300);
        eval("document.getElementById('dl').click(), 0");
        ASSERT_TRUE(waitUntil([&] { return !dialogs.saveRequests.empty(); }));
        if (ending.reloadWhileAsked) {
            app->loadPage();
        }
        ASSERT_TRUE(waitUntil([&] {
            return dialogs.savePanelsOpen == 0 && !app->page.pageHost->downloads.asking &&
                   app->page.pageHost->downloads.accepted == 0;
        }));
        if (ending.answer && !ending.reloadWhileAsked) {
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(*ending.answer).size() == 4 << 20; }))
                    << QDir(folder.path())
                               .entryList(QDir::AllEntries | QDir::Hidden)
                               .join(' ')
                               .toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return leftovers().isEmpty(); }, 10))
                << QStringList(leftovers().values()).join(' ').toStdString();
        if (ending.reloadWhileAsked) {
            ASSERT_TRUE(waitUntil([&] { return app->page.pageLoaded; }));
        }
    }
    EXPECT_EQ(QFileInfo(folder.filePath("set.bin")).size(), 4 << 20)
            << QDir(folder.path())
                       .entryList(QDir::AllEntries | QDir::Hidden)
                       .join(' ')
                       .toStdString()
            << " / "
            << QDir(engineFolder)
                       .entryList(QDir::AllEntries | QDir::Hidden)
                       .join(' ')
                       .toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("tard.bin")));
}

TEST_F(PolicyTest, APageReloadingItselfToAskAgainGetsAFewSavePanelsAMinute) {
    double clock = 1000;
    app->platform.uptime = [&clock] { return clock; };
    site.answer("/file", {200,
                          "text/csv",
                          "id,title,artist\n",
                          {{"Content-Disposition", "attachment; filename=\"liste.csv\""}}});
    // Each document asks for a download, then reloads itself.
    site.page("/live-sidekar",
              "<script>addEventListener('load', () => setTimeout(() => {"
              "  const f = document.createElement('iframe'); f.src = '/file';"
              "  document.body.appendChild(f); setTimeout(() => location.reload(), 400);"
              "}, 100));</script><p>page</p>");
    for (int i = 0; i < 40; ++i) {
        dialogs.saveAnswers.push_back(folder.filePath(QStringLiteral("liste-%1.csv").arg(i)));
    }
    dialogs.saveDelay = std::chrono::milliseconds(150);
    ASSERT_TRUE(opened("/live-sidekar"));
    ASSERT_TRUE(waitUntil([&] { return site.seenAt("/file").size() >= 15; }, 60));
    site.page("/live-sidekar", "<a id=dl href='/file'>fichier</a>");
    ASSERT_TRUE(waitUntil([&] {
        return eval("!!document.getElementById('dl')").toBool() && dialogs.savePanelsOpen == 0 &&
               !app->page.pageHost->downloads.asking;
    }));
    EXPECT_LE(dialogs.saveRequests.size(), DownloadQueue::panelsPerMinute);
    EXPECT_EQ(dialogs.mostSavePanelsAtOnce, 1);

    // A minute later the page may ask again.
    const QString later = folder.filePath("plus-tard.csv");
    dialogs.saveAnswers = {later};
    clock += DownloadQueue::minute;
    eval("document.getElementById('dl').click(), 0");
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(later); }));
}

TEST_F(PolicyTest, ADownloadOfADocumentThePageLeftIsNotSaved) {
    site.answer("/file", {200,
                          "text/csv",
                          "id,title,artist\n",
                          {{"Content-Disposition", "attachment; filename=\"liste.csv\""}}});
    // Its answer comes after the page has gone on.
    site.slowAttachment("/late.csv", "late.csv", 100, 100, std::chrono::milliseconds(0),
                        std::chrono::milliseconds(1500));
    site.page("/live-sidekar",
              "<a id=dl href='/file'>fichier</a><a id=late href='/late.csv' download>tard</a>");
    int announced = 0;
    const struct {
        const char* label;
        const char* link;
        bool whilePanelOpen;  // else at once, before the download is announced
        const char* leaving;
    } ways[] = {
            {"the page reloads itself", "dl", true, "location.reload(), 0"},
            {"the page goes to another of its pages", "dl", true,
             "location.href = '/live-sidekar?p=2', 0"},
            {"the page reloads itself before the answer", "late", false, "location.reload(), 0"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.label);
        ASSERT_TRUE(opened("/live-sidekar"));
        const QMetaObject::Connection announcing = QObject::connect(
                app->page.pageHost->profile.get(), &QWebEngineProfile::downloadRequested,
                [&announced] { ++announced; });
        announced = 0;
        const QString destination = folder.filePath("trop-tard.csv");
        dialogs.saveAnswers = {destination};
        dialogs.saveDelay = std::chrono::milliseconds(1500);
        dialogs.saveRequests.clear();
        eval(QStringLiteral("document.getElementById('%1').click(), 0").arg(way.link));
        if (way.whilePanelOpen) {
            ASSERT_TRUE(waitUntil([&] { return dialogs.savePanelsOpen == 1; }));
        }
        eval(way.leaving);
        ASSERT_TRUE(waitUntil([&] {
            return announced > 0 && dialogs.savePanelsOpen == 0 &&
                   !app->page.pageHost->downloads.asking &&
                   app->page.pageHost->downloads.accepted == 0;
        }));
        EXPECT_EQ(dialogs.saveRequests.size(), way.whilePanelOpen ? 1u : 0u);
        spin(300);
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(bytesUnder(folder.filePath("staging")), 0);
        QObject::disconnect(announcing);
    }
}

// Everything under a folder, in bytes.
qint64 bytesUnder(const QString& path) {
    qint64 total = 0;
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

TEST_F(PolicyTest, LargeDownloadsWaitForTheDJsChoiceWithinABound) {
    // Two large files from a fast enough server, asked at once, while the DJ takes a few
    // seconds in each save panel: taking the first, refusing the second.
    constexpr std::size_t size = 24 << 20;
    app->page.pageHost->downloads.stagingBound = 16 << 20;
    for (const char* name : {"a", "b"}) {
        site.slowAttachment(std::string("/") + name + ".bin", std::string(name) + ".bin", size,
                            256 << 10, std::chrono::milliseconds(10));
    }
    site.page("/live-sidekar",
              "<script>function start() { for (const name of ['a', 'b']) {"
              "  const f = document.createElement('iframe'); f.src = '/' + name + '.bin';"
              "  document.body.appendChild(f); } }</script><p>page</p>");
    ASSERT_TRUE(opened("/live-sidekar"));
    const QString staging = folder.filePath("staging");
    const QString chosen = folder.filePath("choisi.bin");
    dialogs.saveAnswers = {chosen, std::nullopt};
    dialogs.saveDelay = std::chrono::milliseconds(2500);
    eval("start(), 0");

    // Until the DJ's first answer, nothing placed: everything staged is awaiting a choice.
    qint64 mostStaged = 0;
    ASSERT_TRUE(waitUntil([&] {
        mostStaged = std::max(mostStaged, bytesUnder(staging));
        return dialogs.saveAnswers.size() < 2;
    }));
    EXPECT_LE(mostStaged, 16 << 20);
    ASSERT_TRUE(waitUntil([&] {
        return dialogs.saveAnswers.empty() && dialogs.savePanelsOpen == 0 &&
               app->page.pageHost->downloads.accepted == 0;
    }));
    // The chosen one went on after the choice, in full; the refused one left nothing.
    EXPECT_EQ(QFileInfo(chosen).size(), qint64(size));
    EXPECT_EQ(bytesUnder(staging), 0);
    EXPECT_EQ(QDir(folder.path())
                      .entryList({"*.bin*"}, QDir::Files | QDir::Hidden)
                      .join(' ')
                      .toStdString(),
              "choisi.bin");
    // The panel's end takes its staging folder and lock away.
    app.reset();
    EXPECT_TRUE(QDir(staging).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << QDir(staging).entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
}

TEST_F(PolicyTest, StagingLeftByAPanelEndedBySIGTERMGoesAtTheNextStart) {
    // A panel of its own, with a large download staged and its save panel open.
    site.slowAttachment("/set.bin", "set.bin", std::size_t(1) << 30, 64 << 10,
                        std::chrono::milliseconds(50));
    site.page("/live-sidekar",
              "<script>function start() { const f = document.createElement('iframe');"
              "  f.src = '/set.bin'; document.body.appendChild(f); }</script><p>page</p>");
    const QString root = folder.filePath("staging");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(PAGE_DOWNLOAD_CHILD_EXE, {root, folder.filePath("child.ini"), at("/live-sidekar")});
    ASSERT_TRUE(child.waitForStarted());
    const auto stagedFolders = [&] {
        return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // This panel's own folder, made at its first download, stays: it runs.
    ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList folders = stagedFolders();
                return folders.size() == 1 && !QDir(root + "/" + folders[0])
                                                       .entryList(QDir::Files | QDir::Hidden)
                                                       .isEmpty();
            },
            60))
            << stagedFolders().join(' ').toStdString();
    DownloadStaging running(root);
    ASSERT_TRUE(running.isValid());
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    app.reset();
    PageFixture::SetUp();
    const QString kept = QFileInfo(running.path()).fileName();
    EXPECT_EQ(stagedFolders().join(' ').toStdString(), kept.toStdString());
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(),
              (kept + ".lock").toStdString());
}

TEST_F(PolicyTest, OnlyTheDJsOwnClickOnTheMainFrameInputChoosesAFile) {
    // The page tries to hand the DJ's choice to its frames, or to choose without the DJ.
    site.page("/live-sidekar",
              "<input type=file id=cancelled><input type=file id=passing>"
              "<input type=file id=scripted><br>"
              "<iframe id=same src='/frame' width=200 height=60></iframe>"
              "<script>"
              "const inner = () => document.getElementById('same').contentDocument"
              "  .getElementById('inner');"
              "document.getElementById('cancelled').addEventListener('click', (e) => {"
              "  e.preventDefault(); inner().click(); });"
              "document.getElementById('passing').addEventListener('click', () => {"
              "  inner().click(); });"
              "</script>");
    site.page("/frame", "<input type=file id=inner>");
    ASSERT_TRUE(opened("/live-sidekar"));
    const QString chosen = folder.filePath("set.csv");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("title,artist\nLevels,Avicii\n");
    file.close();
    const auto innerFiles = [this] {
        return eval("document.getElementById('same').contentDocument.getElementById('inner')"
                    ".files.length")
                .toInt();
    };

    const struct {
        const char* label;
        std::function<void()> gesture;
    } attempts[] = {
            {"the DJ's click, cancelled by the page, passed to a frame",
             [this] { click("cancelled"); }},
            {"the DJ's click, passed to a frame as well", [this] { click("passing"); }},
            {"a click made by a script",
             [this] { eval("document.getElementById('scripted').click(), 0"); }},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.label);
        dialogs.openAnswers.clear();
        dialogs.openAnswers.push_back(chosen);
        attempt.gesture();
        spin(1500);
        EXPECT_EQ(innerFiles(), 0) << "a frame received the chosen file";
        EXPECT_EQ(eval("document.getElementById('scripted').files.length").toInt(), 0);
    }
    EXPECT_TRUE(dialogs.openRequests.empty()) << dialogs.openRequests.size() << " panels";
}

TEST_F(PolicyTest, SandboxedSourceFramesNeverReceiveTheDJsChoice) {
    // Frames written inline (srcdoc) and sandboxed, one keeping the page's origin and one
    // opaque; the DJ's click on a main-frame input is handed to each.
    const std::string reporting =
            "<input type=file id=inner><script>const inner = document.getElementById('inner');"
            "inner.addEventListener('change', () => parent.postMessage('files:' + "
            "inner.files.length, '*'));"
            "addEventListener('message', (e) => { if (e.data === 'click') inner.click(); });"
            "</script>";
    site.page("/live-sidekar",
              "<input type=file id=toSame><input type=file id=toOpaque><br>"
              "<iframe id=same sandbox='allow-scripts allow-same-origin' srcdoc=\"" +
                      reporting +
                      "\"></iframe>"
                      "<iframe id=opaque sandbox='allow-scripts' srcdoc=\"" +
                      reporting +
                      "\"></iframe>"
                      "<script>window.received = [];"
                      "addEventListener('message', (e) => {"
                      "  if (String(e.data).startsWith('files:')) window.received.push(e.data); });"
                      "const frame = (id) => document.getElementById(id);"
                      "frame('toSame').addEventListener('click', () => "
                      "  frame('same').contentDocument.getElementById('inner').click());"
                      "frame('toOpaque').addEventListener('click', () => "
                      "  frame('opaque').contentWindow.postMessage('click', '*'));"
                      "</script>");
    ASSERT_TRUE(opened("/live-sidekar"));
    ASSERT_TRUE(waitUntil([&] {
        return eval("!!document.getElementById('same').contentDocument"
                    "  && !!document.getElementById('same').contentDocument"
                    "  .getElementById('inner')")
                .toBool();
    }));
    const QString chosen = folder.filePath("set.csv");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("title,artist\nLevels,Avicii\n");
    file.close();
    for (const char* input : {"toSame", "toOpaque"}) {
        SCOPED_TRACE(input);
        dialogs.openAnswers.clear();
        dialogs.openAnswers.push_back(chosen);
        click(input);
        spin(1500);
        EXPECT_EQ(eval("window.received.join(' ')").toString(), "")
                << "a sandboxed frame received the chosen file";
        EXPECT_EQ(eval("document.getElementById('same').contentDocument"
                       ".getElementById('inner').files.length")
                          .toInt(),
                  0);
    }
}

TEST_F(PolicyTest, OnlyTheMainFrameMayChooseAFile) {
    site.page("/live-sidekar",
              "<input type=file id=lib accept='.mp3'><br>"
              "<iframe id=f src='/frame' width=300 height=80></iframe>");
    site.page("/frame", "<input type=file id=inner>");
    ASSERT_TRUE(opened("/live-sidekar"));
    const QString chosen = folder.filePath("set.csv");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("title,artist\nLevels,Avicii\n");
    file.close();
    dialogs.openAnswers.push_back(chosen);
    click("lib");
    ASSERT_TRUE(waitUntil(
            [&] { return eval("document.getElementById('lib').files.length").toInt() == 1; }));
    EXPECT_EQ(eval("document.getElementById('lib').files[0].name").toString(), "set.csv");
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].nameFilters, libraryFileFilters());

    // The frame's own file input: clicked in its place, it gets nothing.
    dialogs.openAnswers.push_back(chosen);
    const QVariantList frameBox =
            eval("(() => { const r = document.getElementById('f').getBoundingClientRect();"
                 "  return [r.x + 2, r.y + 2]; })()")
                    .toList();
    const QVariantList inputBox =
            eval("(() => { const r = document.getElementById('f').contentDocument"
                 "  .getElementById('inner').getBoundingClientRect();"
                 "  return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                    .toList();
    ASSERT_EQ(frameBox.size(), 2);
    ASSERT_EQ(inputBox.size(), 2);
    QTest::mouseClick(app->page.pageHost->view->focusProxy(), Qt::LeftButton, {},
                      QPoint(qRound(frameBox[0].toDouble() + inputBox[0].toDouble()),
                             qRound(frameBox[1].toDouble() + inputBox[1].toDouble())));
    spin(1500);
    EXPECT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(eval("document.getElementById('f').contentDocument.getElementById('inner')"
                   ".files.length")
                      .toInt(),
              0);
}

}  // namespace
}  // namespace zix::testing
