/*
 * Takes the messages the web page posts to the zixBridge handler and sends detection status back
 * into that page. receivePageMessage drops a message that is not from the main frame, not from a
 * trusted address, too large or not a JSON object. It hands a valid catalog message to
 * acceptCatalog, which swaps in the catalog, resets the state tied to it and then schedules the
 * automatic setup. dispatchStatus stays silent until a catalog has set the event id and catalog
 * key; after that it runs a status script in the page's main world.
 */
#include "app/bridge_app.h"

#include "app/page_catalog.h"
#include "app/page_events.h"
#include "app/page_host.h"
#include "app/page_policies.h"
#include "app/page_scripts.h"
#include "app/page_view.h"
#include "service/source_address.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QTimer>
#include <QWebEngineScript>

namespace zix {

namespace {

// Resets everything tied to the previous catalog: it rebuilds the matcher from the tracks it moved
// in, drops the engine, raises the generation, and clears the tested decks and the audible
// confirmation. The label then shows the new count: 120 tracks read "Sidekar connecté · 120 titres
// disponibles · " followed by the source host.
void acceptCatalog(BridgeApp& app, CatalogMessage message) {
    app.catalog = std::move(message.tracks);
    app.catalogMatcher = CatalogMatcher(app.catalog);
    app.eventId = message.eventId;
    app.catalogKey = message.catalogKey;
    app.engine.reset();
    ++app.generation;
    app.testedDecks.clear();
    app.audibleConfirmed = false;
    app.connectionLabel->setText(
            QStringLiteral("Sidekar connecté · ") + QString::number(app.catalog.size()) +
            QStringLiteral(" titres disponibles · ") + hostText(app.sourceURL));
    app.publish({QStringLiteral("reading"), std::nullopt, std::nullopt,
                 QStringLiteral("Catalogue associé. Recherche automatique du logiciel et de ses "
                                "platines…")},
                app.platform.now());
    // The automatic setup runs as its own main-thread task, after this message.
    QTimer::singleShot(0, &app, [self = QPointer<BridgeApp>(&app)] {
        // The QPointer becomes null if the application object is destroyed before the queued task
        // runs, and the task then does nothing.
        if (!self) {
            return;
        }
        if (self->selectedTarget) {
            self->configureAutomatically(true);
        } else {
            self->autoChooseWindow();
        }
    });
}

// The audible toggle wins over the follow menu. When it is checked the kind is "audible" whatever
// the mode. When it is unchecked, only the master mode gives "sync-master" and every other mode
// gives "manual".
QString followKind(const BridgeApp& app) {
    if (app.audibleToggle->isChecked()) {
        return QStringLiteral("audible");
    }
    return app.followMode() == FollowMode::master ? QStringLiteral("sync-master")
                                                  : QStringLiteral("manual");
}

}  // namespace

void receivePageMessage(BridgeApp& app, const QString& handlerName, bool mainFrame,
                        const QString& bodyJson, const QUrl& frameAddress) {
    if (handlerName != QLatin1String("zixBridge") || !mainFrame) {
        return;
    }
    if (frameAddress.isEmpty() || !frameAddress.isValid() ||
        !trusted(frameAddress, app.sourceURL)) {
        return;
    }
    // Bounded before any parsing: parsing runs on the main thread. The page's isolated
    // world drops larger bodies already; this holds whatever the sender.
    if (bodyJson.size() > maximumPageMessageBytes) {
        return;
    }
    // QString::size counts UTF-16 units, and UTF-8 never needs fewer bytes than that, so the first
    // check cheaply rejects bodies that are surely too long. This second check catches text that
    // grows when encoded: 1000 "é" are 1000 units but 2000 bytes.
    const QByteArray bytes = bodyJson.toUtf8();
    if (bytes.size() > maximumPageMessageBytes) {
        return;
    }
    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !body.isObject()) {
        return;
    }
    if (std::optional<CatalogMessage> message = catalogMessage(body.object())) {
        acceptCatalog(app, std::move(*message));
    }
}

// Sends nothing until a catalog message has set both the event id and the catalog key, or while
// the page's current address is not trusted against the source address.
void BridgeApp::dispatchStatus(const DetectionResult& result, std::optional<qint64> observedAt) {
    if (eventId.isEmpty() || catalogKey.isEmpty() || !pageHost->page) {
        return;
    }
    const QUrl current = pageHost->page->url();
    if (current.isEmpty() || !trusted(current, sourceURL)) {
        return;
    }
    StatusFacts facts;
    facts.source = rawValue(software);
    facts.deckCount = deckCount;
    facts.eventId = eventId;
    facts.catalogKey = catalogKey;
    facts.result = result;
    // A caller that has no observation time of its own gets the current platform time.
    facts.observedAt = observedAt.value_or(platform.now());
    facts.followKind = followKind(*this);
    facts.audibleConfirmed = audibleConfirmed;
    // The detail travels as a literal argument, never as script text of its own.
    pageHost->page->runJavaScript(statusEventScript(statusDetail(facts)),
                                  QWebEngineScript::MainWorld);
}

}  // namespace zix
