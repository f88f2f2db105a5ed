/*
 * Holds BridgeApp's guest-request inbox handlers. The four action slots each pass one status name
 * to changeSelectedRequest, and refreshRequestsButton labels the button from inboxItems.
 */
#include "app/bridge_app.h"

#include "service/guest_request.h"

#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace zix {

QCoro::Task<> BridgeApp::refreshInbox(bool force) {
    (void)force;
    co_return;
}

const SidekarGuestRequest* BridgeApp::selectedRequest() const {
    return nullptr;
}

void BridgeApp::inboxSelectionChanged() {}

void BridgeApp::refreshRequestsButton() {
    // Open means new, accepted or queued. With two open items and the list hidden, the label reads
    // "Demandes invités · 2 ▾", and ends in ▴ once the list is shown.
    const auto open = std::count_if(inboxItems.begin(), inboxItems.end(), [](const auto& item) {
        return item.status == QLatin1String("new") || item.status == QLatin1String("accepted") ||
               item.status == QLatin1String("queued");
    });
    requestsButton->setText(
            QStringLiteral("Demandes invités · ") + QString::number(open) +
            (requestsStack->isHidden() ? QStringLiteral(" ▾") : QStringLiteral(" ▴")));
}

QCoro::Task<> BridgeApp::changeSelectedRequest(QString status) {
    (void)status;
    co_return;
}

void BridgeApp::acceptRequest() {
    changeSelectedRequest(QStringLiteral("accepted"));
}

void BridgeApp::queueRequest() {
    changeSelectedRequest(QStringLiteral("queued"));
}

void BridgeApp::playRequest() {
    changeSelectedRequest(QStringLiteral("played"));
}

void BridgeApp::refuseRequest() {
    changeSelectedRequest(QStringLiteral("refused"));
}

}  // namespace zix
