#pragma once

#include "service/error_value.h"

#include <QString>

#include <chrono>

namespace zix {

class BridgeApp;

// The wait before the n-th automatic try in a row (n from 1): 5 s, 10 s, 20 s, then
// every 30 s for as long as it takes.
std::chrono::seconds automaticRetryDelay(int attempt);

// Texts of the recovery.
namespace RecoveryTexts {
// Exactly this while the service does not answer.
inline const QString unreachableLine =
        QStringLiteral("Service injoignable · nouvel essai automatique");
QString retryIn(std::chrono::seconds delay);
QString unreachableProblem(const QString& reason);
}  // namespace RecoveryTexts

// Problem keys of the page and the service.
inline const QString pageProblemKey = QStringLiteral("page");
inline const QString serviceProblemKey = QStringLiteral("service");

// A load failed in a way that may pass (no connection, time-out, server error, the page's
// process ended): shown as a page failure, then the page is loaded again by itself after
// the next delay of the schedule. Tracking that was on comes back with the catalog.
void pageLoadFailed(BridgeApp& app, const QString& message);
// The page's catalog arrived: the failures are over.
void pageRecovered(BridgeApp& app);
// A call to the service (inbox, or the health check) got an HTTP answer, or failed below
// HTTP. After a failure the page is loaded again by itself as soon as the service answers.
void serviceAnswered(BridgeApp& app);
void serviceUnreachable(BridgeApp& app, const ErrorValue& failure);
// True for the failures that say the service is out of reach, not that it refused.
bool isUnreachable(const ErrorValue& failure);
// Starts the health check of an unpaired page (a paired one has the inbox calls).
void startHealthChecks(BridgeApp& app);
// A load the DJ asked for: the automatic tries and their counts start over.
void forgetRecovery(BridgeApp& app);

}  // namespace zix
