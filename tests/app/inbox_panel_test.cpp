/*
 * Tests the panel's guest-request inbox against a real HTTP server on the loopback interface:
 * listing, alerts for new requests, selection, counts, errors, status changes, answers that arrive
 * after the pairing changed, and how outside text is shown. InboxServer runs httplib on its own
 * thread and records, under a mutex, the Authorization header of each listing and the body of each
 * PATCH, with statuses and bodies the test can change at any time. InboxPanelTest points the app's
 * page at that server with token tok-1 and counts alert plays instead of sounding them. refresh
 * waits for refreshInbox to finish, and spinUntil pumps the Qt event loop for presses that run on
 * their own. The fixture's uptime is moved by hand to cross the 5 s spacing between unforced
 * listings.
 */
#include "app/panel/floating_panel.h"
#include "app/requests/alert_sound.h"
#include "app_fixture.h"
#include "core/display_text.h"
#include "main_thread_stall_watch.h"
#include "service/guest_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zix {
namespace {

// The detail line shown when no request is selected, as after an empty listing.
const QString kNoSelection = QStringLiteral("Aucune demande musicale sélectionnée.");
// The start of the detail line after a failed listing; the service's error text, or "Erreur HTTP
// n." when it has none, follows it.
const QString kListFailed =
        QStringLiteral("Demandes non synchronisées · reconnexion automatique : ");

// Builds a request whose texts come from its ID: "b" gives "Titre b", "Artiste b" and "Invité b".
// Its createdAt is a fixed prefix plus the ID's last character, so each request's time is distinct
// and easy to spot. It has 3 supports, shown as "3 soutiens".
SidekarGuestRequest request(const QString& id, const QString& status, const QString& message = {}) {
    return SidekarGuestRequest{id,
                               QStringLiteral("Titre ") + id,
                               QStringLiteral("Artiste ") + id,
                               QStringLiteral("Invité ") + id,
                               status,
                               QStringLiteral("2026-12-16T22:0") + id.right(1) + ":00Z",
                               message,
                               3};
}

// Turns requests into the listing body: an object with eventId "ev-1" and a requests array whose
// keys mirror the struct's fields. Compact output keeps each body on one line.
std::string json(const std::vector<SidekarGuestRequest>& requests) {
    QJsonArray array;
    for (const SidekarGuestRequest& r : requests) {
        array.append(QJsonObject{{"id", r.id},
                                 {"title", r.title},
                                 {"artist", r.artist},
                                 {"guestName", r.guestName},
                                 {"status", r.status},
                                 {"createdAt", r.createdAt},
                                 {"message", r.message},
                                 {"supportCount", r.supportCount}});
    }
    // toStdString converts to UTF-8, so accented names such as "Invité" reach the client intact.
    return QJsonDocument(QJsonObject{{"eventId", "ev-1"}, {"requests", array}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
}

// The event's inbox on a real HTTP server on 127.0.0.1: lists what `requests` holds, answers
// changes with `changeStatus`, and records every call.
class InboxServer {
public:
    // Both handlers lock mutex_ because httplib runs them on its own threads while the test thread
    // reads and changes the same members.
    InboxServer() {
        server_.Get("/api/live-sidekar-inbox", [this](const auto& req, auto& res) {
            std::lock_guard lock(mutex_);
            // The header is recorded before the status check, so failed listings count too; tests
            // use listed().size() to count every listing that reached the server.
            listed_.push_back(req.get_header_value("Authorization"));
            // Any status other than 200 makes every listing answer with that status and listError_
            // as its body, whatever requests_ holds.
            if (listStatus_ != 200) {
                res.status = listStatus_;
                res.set_content(listError_, "application/json");
                return;
            }
            res.set_content(json(requests_), "application/json");
        });
        // Every PATCH body is recorded and answered with changeStatus_ and changeError_, by
        // default 204 with an empty body; the body is never checked here, only stored for the
        // tests.
        server_.Patch("/api/live-sidekar-inbox", [this](const auto& req, auto& res) {
            std::lock_guard lock(mutex_);
            changes_.push_back(req.body);
            res.status = changeStatus_;
            res.set_content(changeError_, "application/json");
        });
        // One request per connection, so that stopping never waits on an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        // Binds to a free port on the loopback interface only; pageAddress uses port_, so this
        // must happen before the fixture's SetUp reads it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Listening starts after the bind, so the port is already known when the constructor
        // returns and the first request can be made at once.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() must come first: it makes listen_after_bind return, without which join would wait
    // forever.
    ~InboxServer() {
        server_.stop();
        thread_.join();
    }

    // The app finds its inbox from this page address, and the answers come from the
    // /api/live-sidekar-inbox routes above.
    QUrl pageAddress() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/live/ev-1?view=dj").arg(port_));
    }
    // Replaces the whole listing; every later listing returns it until the next call.
    void serve(std::vector<SidekarGuestRequest> requests) {
        std::lock_guard lock(mutex_);
        requests_ = std::move(requests);
    }
    // Status 200 brings normal listings back; any other status makes every listing fail with body
    // until it is reset.
    void failLists(int status, std::string body) {
        std::lock_guard lock(mutex_);
        listStatus_ = status;
        listError_ = std::move(body);
    }
    // Works the same way for changes; passing 204 again makes changes succeed.
    void failChanges(int status, std::string body) {
        std::lock_guard lock(mutex_);
        changeStatus_ = status;
        changeError_ = std::move(body);
    }
    // Returns a copy, so the caller gets a snapshot while the server thread may keep appending.
    std::vector<std::string> listed() const {
        std::lock_guard lock(mutex_);
        return listed_;
    }
    std::vector<std::string> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    // mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<SidekarGuestRequest> requests_;
    int listStatus_ = 200;
    std::string listError_;
    int changeStatus_ = 204;
    std::string changeError_;
    std::vector<std::string> listed_;
    std::vector<std::string> changes_;
};

class InboxPanelTest : public AppFixture {
protected:
    // After the base SetUp, the fixture's app is pointed at this server with token tok-1, and
    // playAlert is replaced by a counter so no sound plays. Tests that rebuild the app with
    // makeApp repeat these steps.
    void SetUp() override {
        AppFixture::SetUp();
        app->platform.playAlert = [this] { ++plays; };
        app->page.token = QStringLiteral("tok-1");
        app->page.sourceURL = server.pageAddress();
    }

    // waitFor runs the event loop until the coroutine ends, so the listing and its UI update are
    // done when this returns. Forced refreshes list every time, as the tests calling refresh(true)
    // back to back show.
    void refresh(bool force) { QCoro::waitFor(app->refreshInbox(force)); }

    // Runs the event loop until `done` holds (or a generous limit passes).
    static bool spinUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        // Pumps events in 20 ms slices for at most 20 s, then returns the last check, so a timeout
        // fails the caller's ASSERT instead of hanging the run.
        while (!done() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    QStringList pickerTitles() const {
        QStringList titles;
        for (int i = 0; i < app->controls.inboxPicker->count(); ++i) {
            titles << app->controls.inboxPicker->itemText(i);
        }
        return titles;
    }
    // An empty string stands for no selection, so comparisons stay simple.
    QString selectedId() const {
        const SidekarGuestRequest* selected = app->selectedRequest();
        return selected ? selected->id : QString();
    }
    QString lastJournalLine() const {
        return app->journal.diagnostics.empty() ? QString() : app->journal.diagnostics.back();
    }
    // Moves the picker to the item whose data is the ID, then calls the app's handler directly, so
    // the test does not rely on a signal connection to react.
    void select(const QString& id) {
        app->controls.inboxPicker->setCurrentIndex(app->controls.inboxPicker->findData(id));
        app->inboxSelectionChanged();
    }

    // Built with the fixture before SetUp runs, so its port is bound when SetUp reads pageAddress;
    // destroyed with the fixture, which stops its thread.
    InboxServer server;
    int plays = 0;
};

// The app relists after a failed change, and this sentence is appended to the failure message to
// say so.
const QString kRelisted =
        QStringLiteral(" La liste des demandes est relue ; choisissez de nouveau.");

// The first listing learns every ID into inboxKnown without an alert or a journal line. Each "new"
// item gets a "●" prefix, the first item is selected, and the button counts 3 requests. The
// listing carries "Bearer " plus the token.
TEST_F(InboxPanelTest, FirstListingIsSilentAndLearnsEveryRequest) {
    server.serve({request("a", "new"), request("b", "new"), request("c", "new")});
    refresh(false);

    EXPECT_EQ(plays, 0);
    EXPECT_TRUE(app->journal.diagnostics.empty());
    EXPECT_TRUE(app->inbox.inboxInitialized);
    EXPECT_FALSE(app->inbox.inboxBusy);
    EXPECT_EQ(app->inbox.inboxKnown, (QSet<QString>{"a", "b", "c"}));
    EXPECT_EQ(pickerTitles(),
              (QStringList{"● Titre a — Artiste a · Invité a", "● Titre b — Artiste b · Invité b",
                           "● Titre c — Artiste c · Invité c"}));
    EXPECT_EQ(app->controls.inboxPicker->itemData(1).toString(), "b");
    EXPECT_EQ(selectedId(), "a");
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité a · 2026-12-16T22:0a:00Z · 3 soutiens · nouvelle");
    EXPECT_EQ(app->controls.requestsButton->text(), "Demandes invités · 3 ▾");
    EXPECT_EQ(server.listed(), (std::vector<std::string>{"Bearer tok-1"}));
}

TEST_F(InboxPanelTest, ALaterNewRequestAlertsOnceAndTheCheckboxOnlySilencesTheSound) {
    // Runs twice on a fresh app; with the checkbox off, no sound plays but the journal line is
    // still written.
    for (const bool alertOn : {true, false}) {
        SCOPED_TRACE(alertOn);
        app = makeApp();
        app->buildPanel();
        app->platform.playAlert = [this] { ++plays; };
        app->page.token = QStringLiteral("tok-1");
        app->page.sourceURL = server.pageAddress();
        app->controls.inboxNotifications->setChecked(alertOn);
        plays = 0;

        server.serve({request("a", "new"), request("b", "accepted")});
        refresh(false);
        // In the second listing, c and d are new IDs while a and b are known and only reordered,
        // which makes 2 new requests.
        server.serve({request("c", "new"), request("a", "new"), request("d", "new"),
                      request("b", "accepted")});

        // Unforced listings are 5 s apart.
        const auto listings = server.listed().size();
        // 4.9 s after the last listing is too soon and nothing reaches the server; at 5.0 s
        // exactly, one listing does.
        uptime += 4.9;
        refresh(false);
        EXPECT_EQ(server.listed().size(), listings);
        uptime += 0.1;
        refresh(false);
        EXPECT_EQ(server.listed().size(), listings + 1);

        EXPECT_EQ(plays, alertOn ? 1 : 0);
        // A single journal line reports both new requests together rather than one line each.
        ASSERT_EQ(app->journal.diagnostics.size(), 1u);
        EXPECT_TRUE(lastJournalLine().endsWith(" · 2 nouvelles demandes invitées reçues."));
        // Moves the shared clock well past the spacing before the next round builds its app.
        uptime += 10;
    }
}

// Alerts follow unseen IDs, not a status: a, already known as accepted, comes back as "new" and is
// only shown again with its dot.
TEST_F(InboxPanelTest, AKnownRequestBackToNewDoesNotAlertAgain) {
    server.serve({request("a", "accepted")});
    refresh(true);
    server.serve({request("a", "new")});
    refresh(true);

    EXPECT_EQ(plays, 0);
    EXPECT_TRUE(app->journal.diagnostics.empty());
    EXPECT_EQ(pickerTitles(), QStringList{"● Titre a — Artiste a · Invité a"});
}

// Selection follows the request's ID. When b moves to index 2 it stays selected; when b is gone it
// falls back to the first item, c. "queued" shows as "en attente", and the message is appended.
TEST_F(InboxPanelTest, SelectionFollowsItsRequestAndFallsBackToTheFirstItem) {
    server.serve({request("a", "new"), request("b", "queued", "Pour Léa"), request("c", "new")});
    refresh(true);
    select("b");
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité b · 2026-12-16T22:0b:00Z · 3 soutiens · en attente · Pour Léa");

    server.serve({request("c", "new"), request("a", "new"), request("b", "queued", "Pour Léa")});
    refresh(true);
    EXPECT_EQ(app->controls.inboxPicker->currentIndex(), 2);
    EXPECT_EQ(selectedId(), "b");
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité b · 2026-12-16T22:0b:00Z · 3 soutiens · en attente · Pour Léa");

    server.serve({request("c", "new"), request("a", "new")});
    refresh(true);
    EXPECT_EQ(app->controls.inboxPicker->currentIndex(), 0);
    EXPECT_EQ(selectedId(), "c");
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité c · 2026-12-16T22:0c:00Z · 3 soutiens · nouvelle");
}

// An empty listing leaves one placeholder item with no data, so currentData is invalid and
// selectedRequest returns null.
TEST_F(InboxPanelTest, AnEmptyListingShowsItsPlaceholderAndCountsNothing) {
    server.serve({request("a", "new")});
    refresh(true);
    server.serve({});
    refresh(true);

    EXPECT_EQ(pickerTitles(), QStringList{"Aucune demande musicale"});
    EXPECT_FALSE(app->controls.inboxPicker->currentData().isValid());
    EXPECT_EQ(app->selectedRequest(), nullptr);
    EXPECT_EQ(app->controls.inboxLabel->text(), kNoSelection);
    EXPECT_EQ(app->controls.requestsButton->text(), "Demandes invités · 0 ▾");
    EXPECT_TRUE(app->inbox.inboxItems.empty());
}

// Only a, b and c count, so the total is 3. d (played), e (refused) and f with "New" in capitals
// are listed without a dot and not counted, which shows the status match is case-sensitive.
// toggleRequests turns the arrow from ▾ to ▴.
TEST_F(InboxPanelTest, PlayedAndRefusedRequestsAreListedButNotCounted) {
    server.serve({request("a", "new"), request("b", "accepted"), request("c", "queued"),
                  request("d", "played"), request("e", "refused"), request("f", "New")});
    refresh(true);

    EXPECT_EQ(app->controls.inboxPicker->count(), 6);
    EXPECT_EQ(app->controls.inboxPicker->itemText(3), "Titre d — Artiste d · Invité d");
    EXPECT_EQ(app->controls.inboxPicker->itemText(5), "Titre f — Artiste f · Invité f");
    EXPECT_EQ(app->controls.requestsButton->text(), "Demandes invités · 3 ▾");
    app->toggleRequests();
    EXPECT_EQ(app->controls.requestsButton->text(), "Demandes invités · 3 ▴");
}

// A 401 listing keeps the earlier items and selection, shows the service's "error" field after
// kListFailed, journals it, and clears inboxBusy.
TEST_F(InboxPanelTest, AListingErrorShowsTheServiceTextAndKeepsTheList) {
    server.serve({request("a", "new"), request("b", "new")});
    refresh(true);
    select("b");
    server.failLists(401, R"({"error":"Jeton d’événement expiré."})");
    refresh(true);

    EXPECT_EQ(app->controls.inboxLabel->text(), kListFailed + "Jeton d’événement expiré.");
    EXPECT_TRUE(lastJournalLine().endsWith(
            " · Synchronisation des demandes interrompue : Jeton d’événement expiré."));
    EXPECT_EQ(app->controls.inboxPicker->count(), 2);
    EXPECT_EQ(selectedId(), "b");
    EXPECT_FALSE(app->inbox.inboxBusy);

    // Polling goes on by itself, 5 s after the failed listing.
    server.failLists(200, {});
    uptime += 5;
    refresh(false);
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité b · 2026-12-16T22:0b:00Z · 3 soutiens · nouvelle");
}

// The first press sets inboxBusy, so the second sends nothing. The test waits until the follow-up
// listing has arrived and busy has cleared.
TEST_F(InboxPanelTest, AcceptPressedTwiceSendsOneChangeThenRelists) {
    server.serve({request("a", "new"), request("b", "new")});
    refresh(true);
    select("b");
    server.serve({request("a", "new"), request("b", "accepted")});
    const auto listings = server.listed().size();

    app->acceptRequest();
    EXPECT_TRUE(app->inbox.inboxBusy);
    app->acceptRequest();
    ASSERT_TRUE(spinUntil(
            [&] { return server.listed().size() == listings + 1 && !app->inbox.inboxBusy; }));

    const std::vector<std::string> changes = server.changes();
    ASSERT_EQ(changes.size(), 1u);
    // The change names the request, its new status, and expectedStatus, the status the app last
    // saw ("new" here).
    const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(changes[0])).object();
    EXPECT_EQ(body, (QJsonObject{{"id", "b"}, {"status", "accepted"}, {"expectedStatus", "new"}}));
    EXPECT_TRUE(lastJournalLine().endsWith(" · Demande Titre b : acceptée."));
    EXPECT_EQ(selectedId(), "b");
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité b · 2026-12-16T22:0b:00Z · 3 soutiens · acceptée");
    // After the relist, b is accepted and loses its "●".
    EXPECT_EQ(app->controls.inboxPicker->itemText(1), "Titre b — Artiste b · Invité b");
}

TEST_F(InboxPanelTest, EachButtonSendsItsStatus) {
    // Member-function pointers pair each button with the status it must send, so one loop presses
    // all four.
    const struct {
        void (BridgeApp::*press)();
        const char* status;
    } buttons[] = {{&BridgeApp::acceptRequest, "accepted"},
                   {&BridgeApp::queueRequest, "queued"},
                   {&BridgeApp::playRequest, "played"},
                   {&BridgeApp::refuseRequest, "refused"}};
    server.serve({request("a", "new")});
    refresh(true);
    for (const auto& button : buttons) {
        (app.get()->*button.press)();
        // Each change must finish before the next press, because a press while busy is dropped.
        ASSERT_TRUE(spinUntil([&] { return !app->inbox.inboxBusy; }));
    }
    const std::vector<std::string> changes = server.changes();
    ASSERT_EQ(changes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const QJsonObject body =
                QJsonDocument::fromJson(QByteArray::fromStdString(changes[i])).object();
        EXPECT_EQ(body.value("status").toString(), buttons[i].status);
    }
}

// A 409 change puts the service's text plus kRelisted into the journal and the problem label.
// Exactly one relisting follows and shows the service's state, "played", displayed as "jouée".
TEST_F(InboxPanelTest, AFailedChangeIsJournalledAndTheListShowsTheServiceState) {
    server.serve({request("a", "new")});
    refresh(true);
    server.serve({request("a", "played")});
    server.failChanges(409, R"({"error":"La demande a déjà été traitée."})");
    const auto listings = server.listed().size();

    QCoro::waitFor(app->changeSelectedRequest(QStringLiteral("refused")));

    EXPECT_TRUE(std::any_of(
            app->journal.diagnostics.begin(), app->journal.diagnostics.end(), [](const QString& l) {
                return l.endsWith(" · Action non enregistrée : La demande a déjà été traitée." +
                                  kRelisted);
            }));
    // Where the DJ sees it, not only in the requests section.
    EXPECT_EQ(app->controls.problemLabel->text(),
              "Action non enregistrée : La demande a déjà été traitée." + kRelisted);
    EXPECT_FALSE(app->controls.problemLabel->isHidden());
    EXPECT_EQ(server.listed().size(), listings + 1);
    EXPECT_EQ(app->inbox.inboxItems.at(0).status, "played");
    EXPECT_EQ(app->controls.inboxLabel->text(),
              "Invité a · 2026-12-16T22:0a:00Z · 3 soutiens · jouée");

    // With the relisting failing too, the reason stays on the detail line.
    server.failLists(503, "<html>indisponible</html>");
    server.failChanges(500, "oops");
    QCoro::waitFor(app->changeSelectedRequest(QStringLiteral("queued")));
    EXPECT_TRUE(std::any_of(
            app->journal.diagnostics.begin(), app->journal.diagnostics.end(), [](const QString& l) {
                return l.endsWith(" · Action non enregistrée : Erreur HTTP 500." + kRelisted);
            }));
    EXPECT_EQ(app->controls.inboxLabel->text(), kListFailed + "Erreur HTTP 503.");
}

// Each failing 503 poll shows the unreachable state on the connection line, and the problem label
// names the service and the status. The next success clears it and reloads the page; loadSerial
// rises later, so spinUntil waits for it.
TEST_F(InboxPanelTest, UnreachableServiceIsNamedUntilACallSucceeds) {
    server.serve({request("a", "new")});
    refresh(true);
    const quint64 loads = app->page.loadSerial;

    server.failLists(503, "<html>indisponible</html>");
    for (int poll = 0; poll < 3; ++poll) {
        refresh(true);
        EXPECT_EQ(app->controls.connectionLabel->text(),
                  "Service injoignable · nouvel essai automatique");
    }
    EXPECT_TRUE(app->controls.problemLabel->text().startsWith(
            "ZIX RAVERER injoignable (erreur HTTP 503) : "))
            << app->controls.problemLabel->text().toStdString();

    server.failLists(200, "");
    refresh(true);
    EXPECT_FALSE(app->controls.problemLabel->text().contains("injoignable"));
    // Its return reloads the page, so that the page's own calls start again.
    EXPECT_TRUE(spinUntil([&] { return app->page.loadSerial > loads; }));
    EXPECT_NE(app->controls.connectionLabel->text(),
              "Service injoignable · nouvel essai automatique");
}

// Three guards are checked in turn: no selection after an empty listing, inboxBusy set by hand
// (which also stops the refresh), and no token. Only the first listing reaches the server, and no
// change is sent.
TEST_F(InboxPanelTest, NothingIsSentWithoutTokenSelectionOrWhileBusy) {
    server.serve({});
    refresh(true);
    QCoro::waitFor(app->changeSelectedRequest(QStringLiteral("accepted")));  // no selection
    server.serve({request("a", "new")});
    app->inbox.inboxBusy = true;
    refresh(true);
    QCoro::waitFor(app->changeSelectedRequest(QStringLiteral("accepted")));
    app->inbox.inboxBusy = false;
    app->page.token.reset();
    refresh(true);
    EXPECT_EQ(server.listed().size(), 1u);
    EXPECT_TRUE(server.changes().empty());
    EXPECT_TRUE(app->inbox.inboxItems.empty());
}

// In each case a listing starts with tok-1, then the token changes or is cleared before its answer
// is handled. Success or failure, nothing changes: not initialized, no items or known IDs, the
// same label, no journal line.
TEST_F(InboxPanelTest, AnAnswerAfterThePairingChangedIsDropped) {
    const struct {
        const char* what;
        std::optional<QString> tokenAfter;
        bool listFails;
    } cases[] = {{"new token", QStringLiteral("tok-2"), false},
                 {"unpaired", std::nullopt, false},
                 {"failure for the old token", QStringLiteral("tok-2"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app = makeApp();
        app->buildPanel();
        app->platform.playAlert = [this] { ++plays; };
        app->page.token = QStringLiteral("tok-1");
        app->page.sourceURL = server.pageAddress();
        const QString before = app->controls.inboxLabel->text();
        server.serve({request("a", "new")});
        server.failLists(c.listFails ? 500 : 200, R"({"error":"Panne"})");

        // Started but not awaited, so the token below changes while the listing is still pending.
        QCoro::Task<> listing = app->refreshInbox(true);
        app->page.token = c.tokenAfter;
        QCoro::waitFor(std::move(listing));

        EXPECT_FALSE(app->inbox.inboxBusy);
        EXPECT_FALSE(app->inbox.inboxInitialized);
        EXPECT_TRUE(app->inbox.inboxItems.empty());
        EXPECT_TRUE(app->inbox.inboxKnown.isEmpty());
        EXPECT_EQ(app->controls.inboxLabel->text(), before);
        EXPECT_TRUE(app->journal.diagnostics.empty());
    }
    server.failLists(200, {});

    // A change answered after the pairing changed neither journals nor relists.
    app->page.token = QStringLiteral("tok-1");
    refresh(true);
    const auto listings = server.listed().size();
    QCoro::Task<> change = app->changeSelectedRequest(QStringLiteral("accepted"));
    app->page.token = QStringLiteral("tok-2");
    QCoro::waitFor(std::move(change));
    EXPECT_EQ(server.changes().size(), 1u);
    EXPECT_EQ(server.listed().size(), listings);
    EXPECT_TRUE(app->journal.diagnostics.empty());
    EXPECT_FALSE(app->inbox.inboxBusy);
}

// Markup in the message and title stays literal: the detail label is plain text, and the picker
// keeps the tags and the ampersand.
TEST_F(InboxPanelTest, OutsideTextIsShownAsPlainText) {
    SidekarGuestRequest odd = request("a", "new", "<b>merci</b> <img src=x>");
    odd.title = "<i>Sans</i> & co";
    server.serve({odd});
    refresh(true);
    EXPECT_EQ(app->controls.inboxLabel->textFormat(), Qt::PlainText);
    EXPECT_TRUE(app->controls.inboxLabel->text().endsWith(" · <b>merci</b> <img src=x>"));
    EXPECT_EQ(app->controls.inboxPicker->itemText(0), "● <i>Sans</i> & co — Artiste a · Invité a");
}

// A service's error text reaches the label, the journal and the problems line on one line
// each, cut to what a line shows; beyond the client's limit it is not even read.
TEST_F(InboxPanelTest, AServicesErrorTextIsShownOnOneShortLineWithoutStallingThePanel) {
    app->controls.panel->show();
    app->controls.requestsStack->show();
    // Each case fails a listing with its text. Line and paragraph separators each become one space
    // and \r\n becomes two, giving "panne  réessayez". 900 KB is cut to shownOutsideTextLength − 1
    // characters plus "…". 2 MB is past the client's read limit, so only "Erreur HTTP 500." shows.
    const struct {
        const char* what;
        int status;
        QString error;
        QString shown;
    } cases[] = {
            {"line and paragraph separators", 401,
             QStringLiteral("Base\u2028en\u2029panne\r\nréessayez"),
             QStringLiteral("Base en panne  réessayez")},
            {"a text of 900 KB", 401, QString(900'000, QLatin1Char('x')),
             QString(shownOutsideTextLength - 1, QLatin1Char('x')) + QChar(0x2026)},
            {"a text of 2 MB", 500, QString(2'000'000, QLatin1Char('x')),
             QStringLiteral("Erreur HTTP 500.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.failLists(c.status, QJsonDocument(QJsonObject{{"error", c.error}})
                                           .toJson(QJsonDocument::Compact)
                                           .toStdString());
        // Measures the longest main-thread stall across the refresh and a forced repaint; it must
        // stay under 100 ms, and it is printed for each case.
        const MainThreadStallWatch watch;
        refresh(true);
        app->controls.panel->repaint();
        std::cout << "[ longest main-thread stall ] " << c.what << ": " << watch.longest().count()
                  << " ms\n";
        EXPECT_LT(watch.longest(), std::chrono::milliseconds(100));

        EXPECT_EQ(app->controls.inboxLabel->text(), kListFailed + c.shown);
        const QString journalLine =
                QStringLiteral(" · Synchronisation des demandes interrompue : ") + c.shown;
        EXPECT_TRUE(std::any_of(app->journal.diagnostics.begin(), app->journal.diagnostics.end(),
                                [&](const QString& line) { return line.endsWith(journalLine); }));
        // No journal line, and no line of the problem label, may reach four times the shown
        // length, whichever place the long text was routed to.
        for (const QString& line : app->journal.diagnostics) {
            EXPECT_LT(line.size(), 4 * shownOutsideTextLength);
        }
        const QString problems = app->controls.problemLabel->text();
        EXPECT_FALSE(problems.isEmpty());
        for (const QString& line : problems.split(QLatin1Char('\n'))) {
            EXPECT_LT(line.size(), 4 * shownOutsideTextLength) << line.toStdString();
            EXPECT_FALSE(line.contains(QChar(0x2028)) || line.contains(QChar(0x2029)) ||
                         line.contains(QLatin1Char('\r')))
                    << line.toStdString();
        }
    }
}

// Every bidirectional control, around and inside the words.
const QString kControls =
        QStringLiteral("\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u200E\u200F\u061C");

// True when any one of the characters in kControls appears in text.
bool hasBidiControl(const QString& text) {
    return std::any_of(kControls.begin(), kControls.end(),
                       [&](QChar control) { return text.contains(control); });
}

// Puts bidirectional controls in every guest field and in a change's error text, then runs one
// failed and one successful change. The picker item, detail line and whole journal must hold none
// of them, while the words stay.
TEST_F(InboxPanelTest, GuestTextsLoseTheirBidirectionalControlsWhereverTheyAreShown) {
    SidekarGuestRequest hostile = request("a", "new", kControls + "merci" + kControls);
    hostile.title = "\u202Etxt.exe" + kControls;
    hostile.artist = "Ar\u2067tiste\u2069";
    hostile.guestName = kControls + "Léa";
    server.serve({hostile});
    refresh(true);
    server.failChanges(500, QStringLiteral(R"({"error":"Refus\u202E de l’hôte"})").toStdString());
    QCoro::waitFor(app->changeSelectedRequest(QStringLiteral("refused")));
    server.failChanges(204, {});
    QCoro::waitFor(app->changeSelectedRequest(QStringLiteral("accepted")));

    const QString journal =
            QStringList(app->journal.diagnostics.begin(), app->journal.diagnostics.end())
                    .join('\n');
    const struct {
        const char* place;
        QString text;
    } shown[] = {
            {"picker item", app->controls.inboxPicker->itemText(0)},
            {"detail line", app->controls.inboxLabel->text()},
            {"journal", journal},
    };
    for (const auto& place : shown) {
        SCOPED_TRACE(place.place);
        EXPECT_FALSE(place.text.isEmpty());
        EXPECT_FALSE(hasBidiControl(place.text)) << place.text.toStdString();
    }
    EXPECT_EQ(app->controls.inboxPicker->itemText(0), "● txt.exe — Artiste · Léa");
    EXPECT_TRUE(app->controls.inboxLabel->text().endsWith(" · merci"));
    EXPECT_TRUE(journal.contains("Demande txt.exe : acceptée.")) << journal.toStdString();
}

// The real sound, through the desktop's sound theme and the test desktop's sound server.
TEST(AlertSound, PlaysTheNewMessageEventWhenASoundServerIsThere) {
    // Without PULSE_SERVER, the call must still not fail fatally, and the test is skipped; with a
    // server, both calls must return true, so the sound plays again after the first time.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        EXPECT_NO_FATAL_FAILURE(playNewRequestAlert());
        GTEST_SKIP() << "no sound server";
    }
    EXPECT_TRUE(playNewRequestAlert());
    EXPECT_TRUE(playNewRequestAlert());
}

}  // namespace
}  // namespace zix
