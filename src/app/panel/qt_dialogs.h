#pragma once

#include "app/panel/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace zix {

// The real dialogs: a plain-text alert with an optional accessory, run application-modal,
// and Qt's own file panels, window-modal over the panel.
class QtDialogs final : public Dialogs {
public:
    void setParentWindow(QWidget* window) override { parent_ = window; }

    AlertAnswer alert(const AlertRequest& request) override;
    QCoro::Task<std::optional<QString>> openFile(FilePanelRequest request) override;
    QCoro::Task<std::optional<QString>> saveFile(FilePanelRequest request) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace zix
