/*
 * Runs the guest requests box of the BridgeApp panel. refreshInbox lists requests from the inbox
 * service, announces newly arrived ones, refills the picker and keeps its selection.
 * changeSelectedRequest sends a status for the selected request and then forces a fresh listing.
 * Both coroutines share InboxState: inboxBusy lets one listing or change be in flight,
 * lastInboxPoll spaces out unforced listings, and inboxKnown with inboxInitialized decide what
 * counts as newly arrived. An answer is dropped when the application object is gone or the pairing
 * token changed while awaiting.
 */
#include "app/bridge_app.h"
#include "app/page/page_recovery.h"
#include "app/panel/panel_style.h"
#include "app/requests/request_texts.h"

#include "core/display_text.h"
#include "service/guest_request.h"
#include "service/inbox_client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace zix {
namespace {

// Key under which a refused listing raises its problem and a successful one resolves it.
const QString inboxProblemKey = QStringLiteral("inbox");

// Unforced listings are at least this far apart, in seconds.
constexpr double inboxPollInterval = 5.0;

const QString newStatus = QStringLiteral("new");

// Only these statuses count on the requests button; played, refused and unknown ones do not.
bool isOpen(const QString& status) {
    return status == newStatus || status == QLatin1String("accepted") ||
           status == QLatin1String("queued");
}

// Guests' texts and the service's are shown on one line, without bidirectional controls.
QString pickerTitle(const SidekarGuestRequest& request) {
    // New requests get a leading dot, e.g. "● Title — Artist · Guest", cut to
    // shownOutsideTextLength.
    return outsideTextOnOneLine((request.status == newStatus ? QStringLiteral("● ") : QString()) +
                                        request.title + QStringLiteral(" — ") + request.artist +
                                        QStringLiteral(" · ") + request.guestName,
                                shownOutsideTextLength);
}

// The request identifier an item carries; items without one (the placeholders) give none.
std::optional<QString> itemIdentifier(const QVariant& data) {
    // Placeholder items are added without data, so their QVariant is not a string and yields no
    // identifier.
    if (data.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return data.toString();
}

}  // namespace

QCoro::Task<> BridgeApp::refreshInbox(bool force) {
    // Without a pairing, or with a listing or change in flight, nothing is asked.
    if (!page.token || inbox.inboxBusy) {
        co_return;
    }
    const double now = platform.uptime();
    // E.g. last poll at 100 s and now 103 s: an unforced call is skipped. A forced call ignores
    // the interval, and distantPast as the last poll lets the first call through.
    if (!force && now - inbox.lastInboxPoll < inboxPollInterval) {
        co_return;
    }
    // Set before awaiting, so a call made during the wait returns early.
    inbox.inboxBusy = true;
    inbox.lastInboxPoll = now;
    // Copied so the answer can be checked against the pairing that holds when it arrives.
    const QString askedToken = *page.token;
    const QPointer<BridgeApp> self(this);
    const InboxClient client(page.sourceURL, askedToken);
    const Result<std::vector<SidekarGuestRequest>> listed = co_await client.list();
    // The application was destroyed while awaiting; no member may be touched.
    if (!self) {
        co_return;
    }
    // An answer about another pairing (new token, address, demonstration) is not ours to show,
    // failure included.
    if (!page.token || *page.token != askedToken) {
        // Busy is cleared, but neither the label nor the picker changes.
        inbox.inboxBusy = false;
        co_return;
    }
    if (!listed) {
        const QString description =
                outsideTextOnOneLine(listed.error().description, shownOutsideTextLength);
        controls.inboxLabel->setText(
                QStringLiteral("Demandes non synchronisées · reconnexion automatique : ") +
                description);
        recordDiagnostic(QStringLiteral("Synchronisation des demandes interrompue : ") +
                         description);
        inbox.inboxBusy = false;
        // An unreachable service goes to serviceUnreachable; a refusal goes to the problems board,
        // which is redrawn only when raise returns true.
        if (isUnreachable(listed.error())) {
            serviceUnreachable(*this, listed.error());
        } else {
            // The service answered and refused: on the problems line too (the journal has
            // it already).
            const QString problem =
                    QStringLiteral("Demandes invités non synchronisées : ") + description +
                    QStringLiteral(" Associez de nouveau l’événement si cela dure.");
            if (problems.board.raise(inboxProblemKey, problem)) {
                refreshProblems();
            }
        }
        co_return;
    }
    // A successful listing clears an earlier inbox problem and marks the service as answering.
    resolveProblem(inboxProblemKey);
    serviceAnswered(*this);
    const std::vector<SidekarGuestRequest>& result = listed.value();

    // Counts requests with status "new" whose id no listing since the last forget has shown.
    const auto arrived = std::count_if(result.begin(), result.end(), [this](const auto& request) {
        return request.status == newStatus && !inbox.inboxKnown.contains(request.id);
    });
    // The first listing after a page load only learns what is already there.
    if (inbox.inboxInitialized && arrived > 0) {
        // The alert plays only with the notifications box ticked and an alert function set.
        if (controls.inboxNotifications->isChecked() && platform.playAlert) {
            platform.playAlert();
        }
        recordDiagnostic(counted(arrived, QStringLiteral("nouvelle demande invitée reçue."),
                                 QStringLiteral("nouvelles demandes invitées reçues.")));
    }
    // Every listed id is remembered whatever its status, so a request is announced at most once.
    for (const SidekarGuestRequest& request : result) {
        inbox.inboxKnown.insert(request.id);
    }
    inbox.inboxInitialized = true;

    // The selected id is read before clear() empties the picker.
    const std::optional<QString> kept = itemIdentifier(controls.inboxPicker->currentData());
    inbox.inboxItems = result;

    controls.inboxPicker->clear();
    for (const SidekarGuestRequest& request : inbox.inboxItems) {
        controls.inboxPicker->addItem(pickerTitle(request), request.id);
    }
    // An empty listing shows a data-less placeholder, so nothing counts as selected.
    if (inbox.inboxItems.empty()) {
        controls.inboxPicker->addItem(QStringLiteral("Aucune demande musicale"));
    }
    // The same request is reselected by id while it is still listed; otherwise the picker stays on
    // the first item, which QComboBox selects when filled after clear().
    if (kept) {
        for (int i = 0; i < controls.inboxPicker->count(); ++i) {
            if (itemIdentifier(controls.inboxPicker->itemData(i)) == kept) {
                controls.inboxPicker->setCurrentIndex(i);
                break;
            }
        }
    }

    // The detail line and the open count follow the new list; busy is cleared only after the
    // picker is refilled.
    inboxSelectionChanged();
    refreshRequestsButton();
    inbox.inboxBusy = false;
}

void BridgeApp::resetInbox() {
    // Forgetting makes the next listing only learn what is there. With a token still set, the
    // picker keeps its items until that listing replaces them.
    inbox.forget();
    if (!page.token) {
        controls.inboxPicker->clear();
        controls.inboxPicker->addItem(
                QStringLiteral("Associez un événement pour recevoir les demandes"));
        controls.inboxLabel->setText(QStringLiteral("Demandes invités : associez un événement"));
    }
}

// Looks up the picker's current id in the last listing. The pointer points into inboxItems and is
// valid only until that vector changes.
const SidekarGuestRequest* BridgeApp::selectedRequest() const {
    const std::optional<QString> id = itemIdentifier(controls.inboxPicker->currentData());
    if (!id) {
        return nullptr;
    }
    const auto found = std::find_if(inbox.inboxItems.begin(), inbox.inboxItems.end(),
                                    [&](const auto& request) { return request.id == *id; });
    return found == inbox.inboxItems.end() ? nullptr : &*found;
}

void BridgeApp::inboxSelectionChanged() {
    const SidekarGuestRequest* request = selectedRequest();
    controls.inboxLabel->setText(request ? requestDetailLine(*request)
                                         : QStringLiteral("Aucune demande musicale sélectionnée."));
}

void BridgeApp::refreshRequestsButton() {
    // The button shows the number of open requests, then ▾ while the stack is hidden and ▴ while
    // it is shown.
    const auto open = std::count_if(inbox.inboxItems.begin(), inbox.inboxItems.end(),
                                    [](const auto& item) { return isOpen(item.status); });
    controls.requestsButton->setText(
            QStringLiteral("Demandes invités · ") + QString::number(open) +
            (controls.requestsStack->isHidden() ? QStringLiteral(" ▾") : QStringLiteral(" ▴")));
    fitTitles(controls.requestsButton, {controls.requestsButton->text()});
}

QCoro::Task<> BridgeApp::changeSelectedRequest(QString status) {
    const SidekarGuestRequest* selected = selectedRequest();
    if (!page.token || !selected || inbox.inboxBusy) {
        co_return;
    }
    inbox.inboxBusy = true;
    const QString askedToken = *page.token;
    // Copied, since inboxItems can change while the change is awaited and leave `selected`
    // dangling.
    const SidekarGuestRequest request = *selected;
    const QPointer<BridgeApp> self(this);
    const InboxClient client(page.sourceURL, askedToken);
    const Result<void> changed = co_await client.change(request, status);
    if (!self) {
        co_return;
    }
    if (!page.token || *page.token != askedToken) {
        inbox.inboxBusy = false;
        co_return;
    }
    if (!changed) {
        const QString text =
                QStringLiteral("Action non enregistrée : ") +
                outsideTextOnOneLine(changed.error().description, shownOutsideTextLength);
        controls.inboxLabel->setText(text);
        showProblem(text + QStringLiteral(" La liste des demandes est relue ; choisissez de "
                                          "nouveau."));
        if (isUnreachable(changed.error())) {
            serviceUnreachable(*this, changed.error());
        }
        // Busy must be cleared first: the forced listing returns at once while busy is set.
        inbox.inboxBusy = false;
        // The list then shows where the service really stands.
        co_await refreshInbox(true);
        co_return;
    }
    recordDiagnostic(QStringLiteral("Demande ") +
                     outsideTextOnOneLine(request.title, shownOutsideTextLength) +
                     QStringLiteral(" : ") + requestStatusText(status) + QStringLiteral("."));
    controls.inboxLabel->setText(
            QStringLiteral("Demande mise à jour · synchronisation avec ZIX RAVERER…"));
    inbox.lastInboxPoll = distantPast;
    inbox.inboxBusy = false;
    // The listing shows the request as the service now records it.
    co_await refreshInbox(true);
}

void BridgeApp::acceptRequest() {
    // The four actions differ only in the status string sent to the service.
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
