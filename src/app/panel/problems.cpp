/*
 * Connects the problem board to the panel. The show, raise and resolve methods update the board,
 * then refreshProblems redraws the problems label, shows the resume button while tracking is
 * paused, and arms a single-shot timer, created on first use, for the failure's expiry. An
 * application-wide event filter turns presses inside the panel into djActed.
 */
#include "app/panel/problems.h"

#include "app/bridge_app.h"
#include "app/panel/floating_panel.h"
#include "app/tracking/tracking_resume.h"
#include "core/display_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

constexpr qsizetype problemLineLength = 3 * shownOutsideTextLength;

class PanelActivityWatch final : public QObject {
public:
    // Parented to the panel, so it is deleted with it; the filter sees events for every object in
    // the application.
    explicit PanelActivityWatch(BridgeApp& app) : QObject(app.controls.panel), app_(&app) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!app_ || !widget || widget->window() != app_->controls.panel ||
            widget == app_->controls.problemLabel) {
            return false;
        }
        app_->problems.board.djActed(app_->platform.uptime());
        app_->refreshProblems();
        // Returns false so the press still reaches its widget.
        return false;
    }

private:
    QPointer<BridgeApp> app_;
};

}  // namespace

void watchPanelActivity(BridgeApp& app) {
    if (app.controls.panel) {
        new PanelActivityWatch(app);
    }
}

void BridgeApp::showProblem(const QString& text) {
    controls.statusLabel->setText(outsideTextOnOneLine(text, problemLineLength));
    problems.board.report(text, platform.uptime());
    // Unlike showNotice, this cuts the text to one line on the status label and also writes it to
    // the journal.
    recordDiagnostic(text);
    refreshProblems();
}

void BridgeApp::showNotice(const QString& text) {
    controls.statusLabel->setText(text);
    problems.board.report(text, platform.uptime());
    refreshProblems();
}

void BridgeApp::raiseProblem(const QString& key, const QString& text) {
    // Only a new or changed text is journalled, so raising the same problem on every tick writes
    // it once.
    if (problems.board.raise(key, text)) {
        recordDiagnostic(text);
    }
    refreshProblems();
}

void BridgeApp::resolveProblem(const QString& key) {
    if (problems.board.resolve(key)) {
        refreshProblems();
    }
}

void BridgeApp::refreshProblems() {
    const double now = platform.uptime();
    // One line of the label for each problem, whatever outside text it carries.
    QStringList lines;
    for (const QString& line : problems.board.lines(now)) {
        lines.append(outsideTextOnOneLine(line, problemLineLength));
    }
    controls.problemLabel->setText(lines.join(QLatin1Char('\n')));
    controls.problemLabel->setVisible(!lines.isEmpty());
    if (controls.resumeButton) {
        controls.resumeButton->setVisible(problems.board.holds(trackingPausedKey));
    }

    // Wakes up when the shown failure's time is up.
    if (!problems.expiry) {
        problems.expiry = new QTimer(this);
        problems.expiry->setSingleShot(true);
        connect(problems.expiry, &QTimer::timeout, this, &BridgeApp::refreshProblems);
    }
    const std::optional<double> next = problems.board.nextChange(now);
    if (!next) {
        problems.expiry->stop();
        return;
    }
    // A clock of the tests' own may stand still: the timer then checks again later.
    const double waitSeconds = std::clamp(*next - now, 0.05, problemHoldSeconds);
    // Rounded up so the timer does not fire just before the expiry and find the failure still
    // shown.
    problems.expiry->start(static_cast<int>(std::ceil(waitSeconds * 1000)));
}

}  // namespace zix
