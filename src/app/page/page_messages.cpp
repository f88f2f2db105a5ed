/*
 * Takes the JSON bodies the page posts, decodes them into a catalog away from the main thread, and
 * sends detection status back into the page. receivePageMessage filters each body by handler name,
 * main frame, frame address and size, stamps it with the current load serial, and hands it to
 * queueBody. queueBody keeps only the newest body in MessagePacing.waiting. decodeNextBody starts
 * at most one decode per pageMessageInterval, and decodeBody runs decodeCatalogBody on the thread
 * pool. When the decode returns, a catalog still matching the current load and source address goes
 * to acceptCatalog, and the next waiting body is started.
 */
#include "app/bridge_app.h"

#include "app/page/page_catalog.h"
#include "app/page/page_events.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "app/page/page_recovery.h"
#include "app/page/page_scripts.h"
#include "app/page/page_view.h"
#include "service/source_address.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace zix {

namespace {

// Replaces the catalog, matcher, event id and key together, restarts reading and forgets
// confirmations. The label reads e.g. "Sidekar connecté · 120 titres disponibles · host".
// pageRecovered then stops any pending reload and schedules the health check.
void acceptCatalog(BridgeApp& app, DecodedCatalog decoded) {
    CatalogMessage& message = decoded.message;
    app.page.catalog = std::move(message.tracks);
    app.page.catalogMatcher = std::move(decoded.matcher);
    app.page.eventId = message.eventId;
    app.page.catalogKey = message.catalogKey;
    app.tracking.restartReading();
    app.tracking.forgetConfirmations();
    app.controls.connectionLabel->setText(
            QStringLiteral("Sidekar connecté · ") + QString::number(app.page.catalog.size()) +
            QStringLiteral(" titres disponibles · ") + hostText(app.page.sourceURL));
    app.publish({QStringLiteral("reading"), std::nullopt, std::nullopt,
                 QStringLiteral("Catalogue associé. Recherche automatique du logiciel et de ses "
                                "platines…")},
                app.platform.now());
    pageRecovered(app);
    // The automatic setup runs as its own main-thread task, after this message.
    QTimer::singleShot(0, &app, [self = QPointer<BridgeApp>(&app)] {
        // The app may be destroyed before the zero-delay timer fires; the QPointer is then null.
        if (!self) {
            return;
        }
        if (self->tracking.selectedTarget) {
            self->configureAutomatically(true);
        } else {
            self->autoChooseWindow();
        }
    });
}

// The audible toggle wins over the follow mode; among modes only master gives "sync-master", every
// other one gives "manual".
QString followKind(const BridgeApp& app) {
    if (app.controls.audibleToggle->isChecked()) {
        return QStringLiteral("audible");
    }
    return app.followMode() == FollowMode::master ? QStringLiteral("sync-master")
                                                  : QStringLiteral("manual");
}

void decodeNextBody(BridgeApp& app);

// Arguments are taken by value because the coroutine suspends while the worker decodes, and the
// caller's objects may be gone by then.
QCoro::Task<> decodeBody(QPointer<BridgeApp> self, QByteArray bytes, QUrl frameAddress,
                         quint64 loadSerial) {
    QFuture<std::optional<DecodedCatalog>> decoding = QtConcurrent::run(decodeCatalogBody, bytes);
    std::optional<DecodedCatalog> decoded = co_await decoding;
    if (!self) {
        co_return;
    }
    // Cleared before the checks, so a rejected or undecodable body still lets the next one start.
    self->page.pageHost->messagePacing.decoding = false;
    // The body of a page reloaded or left since is no longer the page's word.
    if (decoded && loadSerial == self->page.loadSerial &&
        trusted(frameAddress, self->page.sourceURL)) {
        acceptCatalog(*self, std::move(*decoded));
    }
    // A body that arrived during the decode is waiting now and gets its turn here.
    decodeNextBody(*self);
}

// Starts decoding the waiting body, or waits for its turn.
void decodeNextBody(BridgeApp& app) {
    using std::chrono::steady_clock;
    MessagePacing& pacing = app.page.pageHost->messagePacing;
    // A running decode calls back here when it ends, so nothing is lost by returning.
    if (pacing.decoding || !pacing.waiting) {
        return;
    }
    const steady_clock::time_point now = steady_clock::now();
    // Example: the last start was at t=0 and now is t=400 ms, so the turn timer is set to 600 ms.
    // ceil rounds up so the timer never fires before the interval is over.
    if (pacing.lastStart && now < *pacing.lastStart + pageMessageInterval) {
        // Created once and reused for every later turn.
        if (!pacing.turn) {
            pacing.turn = std::make_unique<QTimer>();
            pacing.turn->setSingleShot(true);
            QObject::connect(pacing.turn.get(), &QTimer::timeout, &app,
                             [self = QPointer<BridgeApp>(&app)] {
                                 if (self) {
                                     decodeNextBody(*self);
                                 }
                             });
        }
        // A running timer is left alone, so a stream of bodies does not push the turn further
        // back.
        if (!pacing.turn->isActive()) {
            pacing.turn->start(std::chrono::ceil<std::chrono::milliseconds>(
                    *pacing.lastStart + pageMessageInterval - now));
        }
        return;
    }
    // The slot is emptied before decoding, so a body arriving meanwhile becomes the next one
    // waiting.
    PostedBody body = std::move(*pacing.waiting);
    pacing.waiting.reset();
    pacing.decoding = true;
    pacing.lastStart = now;
    decodeBody(QPointer<BridgeApp>(&app), std::move(body.bytes), std::move(body.frameAddress),
               body.loadSerial);
}

// Takes a body in; a body still waiting is dropped for it.
void queueBody(BridgeApp& app, PostedBody body) {
    MessagePacing& pacing = app.page.pageHost->messagePacing;
    // Journals only the first drop of a load. Example: during load 7 a second body replaces the
    // first and is journaled; a third replaces the second silently, since dropJournaledFor is
    // already 7.
    if (pacing.waiting && pacing.dropJournaledFor != app.page.loadSerial) {
        pacing.dropJournaledFor = app.page.loadSerial;
        app.recordDiagnostic(QStringLiteral(
                "La page envoie trop de messages : seul le plus récent est lu, au plus un par "
                "seconde."));
    }
    pacing.waiting = std::move(body);
    decodeNextBody(app);
}

}  // namespace

// Defined here, where QTimer is a complete type, as destroying the unique_ptr<QTimer> requires.
MessagePacing::MessagePacing() = default;
MessagePacing::~MessagePacing() = default;

// Accepts only the "zixBridge" handler from the main frame, at a valid, non-empty address that
// passes trusted() against the page's source address.
void receivePageMessage(BridgeApp& app, const QString& handlerName, bool mainFrame,
                        const QString& bodyJson, const QUrl& frameAddress) {
    if (handlerName != QLatin1String("zixBridge") || !mainFrame) {
        return;
    }
    if (frameAddress.isEmpty() || !frameAddress.isValid() ||
        !trusted(frameAddress, app.page.sourceURL)) {
        return;
    }
    // Bounded before anything else. The page's isolated world drops larger bodies already;
    // this holds whatever the sender.
    if (bodyJson.size() > maximumPageMessageBytes) {
        return;
    }
    QByteArray bytes = bodyJson.toUtf8();
    // Checked again after encoding: size() counts UTF-16 units, and UTF-8 can be longer (1,000 'é'
    // are 1,000 units but 2,000 bytes).
    if (bytes.size() > maximumPageMessageBytes) {
        return;
    }
    // The serial of the load at arrival, so a body outliving its load is dropped in decodeBody.
    queueBody(app, PostedBody{std::move(bytes), frameAddress, app.page.loadSerial});
}

// Sends nothing until a catalog has given an event id and key and the page exists, and only while
// the page's current address passes trusted(). Without a time of observation, the platform's
// current time is used. followsPlaying is set only with the audible toggle off and the playing
// mode.
void BridgeApp::dispatchStatus(const DetectionResult& result, std::optional<qint64> observedAt) {
    if (page.eventId.isEmpty() || page.catalogKey.isEmpty() || !page.pageHost->page) {
        return;
    }
    const QUrl current = page.pageHost->page->url();
    if (current.isEmpty() || !trusted(current, page.sourceURL)) {
        return;
    }
    StatusFacts facts;
    facts.source = rawValue(setup.software);
    facts.deckCount = setup.deckCount;
    facts.eventId = page.eventId;
    facts.catalogKey = page.catalogKey;
    facts.result = result;
    facts.observedAt = observedAt.value_or(platform.now());
    facts.followKind = followKind(*this);
    facts.audibleConfirmed = tracking.audibleConfirmed;
    facts.followsPlaying =
            !controls.audibleToggle->isChecked() && followMode() == FollowMode::playing;
    // The detail travels as a literal argument, never as script text of its own.
    page.pageHost->page->runJavaScript(statusEventScript(statusDetail(facts)),
                                       QWebEngineScript::MainWorld);
}

}  // namespace zix
