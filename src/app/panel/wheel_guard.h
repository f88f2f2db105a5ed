#pragma once

#include <QObject>

class QWidget;

namespace zix {

// A menu that changes the set-up must not change under a stray wheel turn mid-set: Qt's
// combo boxes react to the wheel without focus. Wheel events reach the menu only once the
// DJ has given it focus (a click or Tab).
class WheelOnlyWithFocus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Guards `menu` with a filter owned by the menu.
    static void install(QWidget* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zix
