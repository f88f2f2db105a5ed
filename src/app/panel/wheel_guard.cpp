#include "app/panel/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace zix {

void WheelOnlyWithFocus::install(QWidget* menu) {
    // Without a click-focus policy the wheel would be the only way to give it focus.
    menu->setFocusPolicy(Qt::StrongFocus);
    menu->installEventFilter(new WheelOnlyWithFocus(menu));
}

bool WheelOnlyWithFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->hasFocus()) {
        return false;
    }
    // Ignored, so the wheel scrolls whatever holds the menu instead.
    event->ignore();
    return true;
}

}  // namespace zix
