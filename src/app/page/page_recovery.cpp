/*
 * Recovers from page load failures and from losing the service. A failed load schedules an
 * automatic reload on the retry timer, backing off 5, 10, 20 and then 30 seconds. While a loaded
 * page with a catalog is shown, the health timer probes the service and marks it unreachable or
 * answered; when it answers again, the page reloads. startHealthChecks must run first:
 * pageLoadFailed and pageRecovered use the retry timer without checking that it exists. All shared
 * state lives in app.page and its PageHost.
 */
#include "app/page/page_recovery.h"

#include "app/bridge_app.h"
#include "app/page/page_host.h"
#include "app/page/page_policies.h"
#include "app/panel/panel_style.h"
#include "core/display_text.h"
#include "service/inbox_client.h"
#include "service/service_probe.h"
#include "service/transport_error.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace zix {

namespace {

void automaticReload(BridgeApp& app) {
    app.loadPage(BridgeApp::LoadOrigin::automatic);
}

// Does nothing until startHealthChecks has made the timer; starting it again replaces a pending
// shot.
void scheduleHealthCheck(BridgeApp& app, std::chrono::milliseconds delay) {
    if (app.page.pageHost->healthTimer) {
        app.page.pageHost->healthTimer->start(delay);
    }
}

QCoro::Task<> checkService(BridgeApp& app) {
    PageHost& host = *app.page.pageHost;
    // The probe runs only for a loaded, unfailed page with a catalog key, no token and no probe
    // running; otherwise the next check is simply rescheduled.
    const bool due = app.page.pageLoaded && !app.page.pageFailed &&
                     !app.page.catalogKey.isEmpty() && !app.page.token && !host.healthCheckRunning;
    if (!due) {
        scheduleHealthCheck(app, host.healthInterval);
        co_return;
    }
    // Held across the await: pageRecovered can restart the health timer meanwhile, and this flag
    // keeps probes from overlapping.
    host.healthCheckRunning = true;
    const QPointer<BridgeApp> self(&app);
    // Kept so that an answer arriving after a newer load is not applied.
    const quint64 serial = app.page.loadSerial;
    const Result<int> answer = co_await probeService(app.page.sourceURL, host.healthTimeout);
    if (!self) {
        co_return;
    }
    host.healthCheckRunning = false;
    // A newer load tells by itself.
    if (app.page.loadSerial == serial && !app.page.pageFailed && !app.page.token) {
        if (!answer) {
            serviceUnreachable(app, answer.error());
        } else if (answer.value() >= 500) {
            serviceUnreachable(app, ErrorValue{serviceProbeDomain, answer.value(),
                                               QStringLiteral("erreur HTTP ") +
                                                       QString::number(answer.value())});
        } else {
            serviceAnswered(app);
        }
    }
    // After a page failure the retry timer takes over and pageRecovered restarts the checks. While
    // unreachable, checks back off: with failedChecks at 2 the next one comes in 10 s.
    if (!app.page.pageFailed) {
        scheduleHealthCheck(app, app.page.serviceUnreachable
                                         ? automaticRetryDelay(app.page.failedChecks)
                                         : host.healthInterval);
    }
}

// The reason inside the problem's sentence: the French text of a transport failure, else
// the service's own words (plain text), without a closing full stop.
QString unreachableReason(const ErrorValue& failure) {
    // The error code is cast back to the network error to get its French text.
    if (failure.domain == transportErrorDomain) {
        return networkFailureText(
                networkFailure(static_cast<QNetworkReply::NetworkError>(failure.code)));
    }
    QString reason = outsideTextOnOneLine(failure.description, shownOutsideTextLength).trimmed();
    // Example: "Service Unavailable." becomes "service Unavailable" once the full stop is dropped
    // and the first letter lowered.
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    if (reason.isEmpty()) {
        return QStringLiteral("aucune réponse");
    }
    // Inside the sentence: "(erreur HTTP 503)".
    return reason.left(1).toLower() + reason.mid(1);
}

}  // namespace

// Any transport failure counts; inbox failures count only as no response or a code of 500 or more;
// 4xx inbox codes and other domains do not.
bool isUnreachable(const ErrorValue& failure) {
    return failure.domain == transportErrorDomain ||
           (failure.domain == inboxErrorDomain &&
            (failure.code == inboxNoResponse || failure.code >= 500));
}

// Attempt 1 gives 5 s, 2 gives 10 s, 3 gives 20 s, 4 and beyond give 30 s; 0 or less gives 5 s.
std::chrono::seconds automaticRetryDelay(int attempt) {
    constexpr std::chrono::seconds schedule[] = {std::chrono::seconds(5), std::chrono::seconds(10),
                                                 std::chrono::seconds(20)};
    if (attempt >= 1 && attempt <= 3) {
        return schedule[attempt - 1];
    }
    return attempt < 1 ? schedule[0] : std::chrono::seconds(30);
}

QString RecoveryTexts::retryIn(std::chrono::seconds delay) {
    return QStringLiteral("Nouvel essai automatique dans ") + QString::number(delay.count()) +
           QStringLiteral(" s.");
}

QString RecoveryTexts::unreachableProblem(const QString& reason) {
    return QStringLiteral("ZIX RAVERER injoignable (") + reason +
           QStringLiteral(
                   ") : statuts et demandes ne passent plus. Vérifiez Internet ; "
                   "nouvel essai automatique.");
}

void pageLoadFailed(BridgeApp& app, const QString& message) {
    // Or-ed, so a second failure, when tracking is already off, keeps the wish to resume tracking.
    app.page.resumeTracking = app.page.resumeTracking || app.tracking.enabled;
    app.pageError(message);
    // Incremented first, so the first failure waits 5 s and the line ends "Nouvel essai
    // automatique dans 5 s."
    const std::chrono::seconds delay = automaticRetryDelay(++app.page.automaticReloads);
    const QString line = message + QLatin1Char(' ') + RecoveryTexts::retryIn(delay);
    app.controls.connectionLabel->setText(line);
    app.raiseProblem(pageProblemKey, line);
    app.page.pageHost->retryTimer->start(delay);
}

// Resumes tracking only if it was wanted, is off, a target is chosen and there is one region per
// deck.
void pageRecovered(BridgeApp& app) {
    app.page.automaticReloads = 0;
    app.page.pageHost->retryTimer->stop();
    app.resolveProblem(pageProblemKey);
    scheduleHealthCheck(app, app.page.pageHost->healthInterval);
    if (!app.page.resumeTracking) {
        return;
    }
    app.page.resumeTracking = false;
    // The regions and the window are kept across loads; the tick confirms the decks again.
    if (!app.tracking.enabled && app.tracking.selectedTarget &&
        static_cast<int>(app.tracking.regions.size()) == app.setup.deckCount) {
        app.tracking.enabled = true;
        app.tracking.restartReading();
        app.recordDiagnostic(QStringLiteral("Sidekar rechargé · suivi repris automatiquement."));
        app.refreshSetup();
    }
}

// Every answer clears the failure count; only a change from unreachable resolves the problem and
// reloads.
void serviceAnswered(BridgeApp& app) {
    app.page.failedChecks = 0;
    if (!app.page.serviceUnreachable) {
        return;
    }
    app.page.serviceUnreachable = false;
    app.resolveProblem(serviceProblemKey);
    app.recordDiagnostic(
            QStringLiteral("ZIX RAVERER répond de nouveau · rechargement automatique du Sidekar."));
    // Its own task: the caller may be a flow that goes on after this.
    QTimer::singleShot(0, &app, [self = QPointer<BridgeApp>(&app)] {
        // Checked again when the timer fires, since a later probe may have marked the service
        // unreachable again.
        if (self && !self->page.serviceUnreachable) {
            automaticReload(*self);
        }
    });
}

void serviceUnreachable(BridgeApp& app, const ErrorValue& failure) {
    // This count sets the back-off of the next health check.
    ++app.page.failedChecks;
    app.page.serviceUnreachable = true;
    app.controls.connectionLabel->setText(RecoveryTexts::unreachableLine);
    setLabelColour(app.controls.connectionLabel, PanelColors::systemOrange());
    app.raiseProblem(serviceProblemKey,
                     RecoveryTexts::unreachableProblem(unreachableReason(failure)));
}

// Replacing the timers destroys any earlier ones. A reload fires only if the page is still failed
// when the retry comes due.
void startHealthChecks(BridgeApp& app) {
    PageHost& host = *app.page.pageHost;
    const QPointer<BridgeApp> self(&app);
    host.retryTimer = std::make_unique<QTimer>();
    host.retryTimer->setSingleShot(true);
    QObject::connect(host.retryTimer.get(), &QTimer::timeout, &app, [self] {
        if (self && self->page.pageFailed) {
            automaticReload(*self);
        }
    });
    host.healthTimer = std::make_unique<QTimer>();
    host.healthTimer->setSingleShot(true);
    QObject::connect(host.healthTimer.get(), &QTimer::timeout, &app, [self] {
        if (self) {
            checkService(*self);
        }
    });
}

// Leaves the health timer and the service state as they are.
void forgetRecovery(BridgeApp& app) {
    app.page.automaticReloads = 0;
    app.page.resumeTracking = false;
    if (app.page.pageHost->retryTimer) {
        app.page.pageHost->retryTimer->stop();
    }
    app.resolveProblem(pageProblemKey);
}

}  // namespace zix
