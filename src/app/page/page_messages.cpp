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
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QTimer>
#include <QWebEngineScript>

namespace zix {

namespace {

void acceptCatalog(BridgeApp& app, CatalogMessage message) {
    app.page.catalog = std::move(message.tracks);
    app.page.catalogMatcher = CatalogMatcher(app.page.catalog);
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

QString followKind(const BridgeApp& app) {
    if (app.controls.audibleToggle->isChecked()) {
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
        !trusted(frameAddress, app.page.sourceURL)) {
        return;
    }
    // Bounded before any parsing: parsing runs on the main thread. The page's isolated
    // world drops larger bodies already; this holds whatever the sender.
    if (bodyJson.size() > maximumPageMessageBytes) {
        return;
    }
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
