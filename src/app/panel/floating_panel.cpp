/*
 * Keeps a tool window's outer frame where it was asked to be, although the window manager reports
 * its decoration margins only after the window appears. placeFrame stores the wanted frame and
 * sets the inner geometry from the margins known now. event watches later moves, resizes and
 * shows. When the margins differ from those applied, it reapplies the frame on the next loop turn
 * and then forgets it.
 */
#include "app/panel/floating_panel.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

namespace zix {

FloatingPanel::FloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Brought to the front without taking focus from the DJ application.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides the panel, so its children survive; closeEvent reports the close through
    // onClose.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
}

QMargins FloatingPanel::currentMargins() const {
    const QWindow* handle = windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void FloatingPanel::placeFrame(const QRect& frame) {
    wantedFrame_ = frame;
    applyFrame();
}

void FloatingPanel::applyFrame() {
    if (!wantedFrame_) {
        return;
    }
    appliedMargins_ = currentMargins();
    setGeometry(wantedFrame_->marginsRemoved(appliedMargins_));
}

QRect FloatingPanel::outerFrame() const {
    // While the panel is hidden, the outer frame is the inner geometry plus the margins known so
    // far, which are zero without a native window.
    if (isVisible()) {
        return frameGeometry();
    }
    return geometry().marginsAdded(currentMargins());
}

bool FloatingPanel::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (wantedFrame_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
        currentMargins() != appliedMargins_) {
        // The window manager has just decorated the panel: fit the frame once more.
        QTimer::singleShot(0, this, [this] {
            // Several events can queue this task. The first one clears wantedFrame_, so the ones
            // after it find nothing to apply.
            applyFrame();
            wantedFrame_.reset();
        });
    }
    return QWidget::event(event);
}

void FloatingPanel::closeEvent(QCloseEvent* event) {
    event->accept();
    if (onClose) {
        onClose();
    }
}

}  // namespace zix
