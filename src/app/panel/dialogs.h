#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace zix {

// An editable single-line field or a pop-up shown inside an alert.
struct AlertAccessory {
    enum class Kind { textField, popUp };
    Kind kind = Kind::textField;
    QString text;       // the field's prefilled text
    QSize size;         // in points; empty: the platform's size
    QStringList items;  // the pop-up's items, the first one selected
};

struct AlertRequest {
    QString message;
    QString informative;
    QStringList buttons;  // in order; the first is the default
    std::optional<AlertAccessory> accessory;
};

struct AlertAnswer {
    int button = -1;        // index in AlertRequest::buttons; -1 when dismissed otherwise
    QString text;           // the field's text when the accessory is a text field
    int selectedItem = -1;  // the pop-up's selected index when the accessory is a pop-up
};

struct FilePanelRequest {
    QString title;
    QStringList nameFilters;  // e.g. "Fichiers ZIX (*.zixbridge *.json)"; empty: every file
    QString suggestedName;    // save panels only
    QString directory;        // empty: the platform's choice
};

// Every modal question the panel asks. Alerts are application-modal and answer at once;
// file panels are window-modal over the panel and answer when the DJ closes them.
// Texts are always shown as plain text.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The window that file panels attach to; set once the panel exists.
    virtual void setParentWindow(QWidget* window) { (void)window; }

    virtual AlertAnswer alert(const AlertRequest& request) = 0;

    // The chosen file, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(FilePanelRequest request) = 0;
    // The chosen destination, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(FilePanelRequest request) = 0;
};

}  // namespace zix
