/*
 * Builds the panel's alert dialog and runs Qt's file dialogs. alert blocks in the dialog's own
 * event loop and returns the index of the button pressed, with the accessory's text or chosen row.
 * openFile and saveFile configure a heap-allocated QFileDialog and hand it to runFilePanel.
 * runFilePanel opens it without blocking, awaits its finished signal as a coroutine, then deletes
 * it.
 */
#include "app/panel/qt_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zix {

namespace {

// Plain text, so any markup in the message is shown as written.
QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A long text (the journal) scrolls inside at most half the screen's height and opens on its
// last line, the newest; a short one is shown as it is.
QWidget* longTextFits(QLabel* text, QWidget& dialog) {
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    // Half the available screen height: 1080 available gives 540, and with no screen at all the
    // limit is 400.
    const int limit = screen ? screen->availableGeometry().height() / 2 : 400;
    text->adjustSize();
    if (text->sizeHint().height() <= limit) {
        return text;
    }
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("longText"));
    area->setWidget(text);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedHeight(limit);
    // The text's width plus the scroll bar's, since horizontal scrolling is off and the bar would
    // otherwise cover text.
    area->setMinimumWidth(text->sizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    // Once laid out, at the end.
    QTimer::singleShot(0, area, [area] {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
    return area;
}

QCoro::Task<std::optional<QString>> runFilePanel(QFileDialog* dialog) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once; the coroutine resumes when finished is emitted, with the dialog's
    // result code.
    dialog->open();
    const int outcome = co_await qCoro(dialog, &QDialog::finished);
    std::optional<QString> chosen;
    const QStringList files = dialog->selectedFiles();
    // Cancel, or accepting with nothing selected, gives nullopt.
    if (outcome == QDialog::Accepted && !files.isEmpty()) {
        chosen = files.first();
    }
    // deleteLater, not delete, since the dialog may still be emitting finished.
    dialog->deleteLater();
    co_return chosen;
}

}  // namespace

AlertAnswer QtDialogs::alert(const AlertRequest& request) {
    // On the stack: exec() below blocks until the dialog closes, and the child widgets read
    // afterwards are still alive.
    QDialog dialog(parent_);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(request.message);
    auto* layout = new QVBoxLayout(&dialog);

    QLabel* message = plainLabel(request.message);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    if (!request.informative.isEmpty()) {
        QLabel* informative = plainLabel(request.informative);
        informative->setMinimumWidth(360);
        layout->addWidget(longTextFits(informative, dialog));
    }

    QLineEdit* field = nullptr;
    QComboBox* popUp = nullptr;
    if (request.accessory) {
        const AlertAccessory& accessory = *request.accessory;
        QWidget* view = nullptr;
        if (accessory.kind == AlertAccessory::Kind::textField) {
            field = new QLineEdit(accessory.text);
            view = field;
        } else {
            popUp = new QComboBox;
            popUp->addItems(accessory.items);
            view = popUp;
        }
        if (!accessory.size.isEmpty()) {
            view->setFixedSize(accessory.size);
        }
        layout->addWidget(view);
    }

    // Stays -1 if the dialog closes without a button, for example by Escape or the window's close
    // button.
    int chosen = -1;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The first button is the default and sits at the trailing end.
    for (qsizetype i = request.buttons.size() - 1; i >= 0; --i) {
        auto* pushButton = new QPushButton(request.buttons.at(i));
        pushButton->setDefault(i == 0);
        pushButton->setAutoDefault(i == 0);
        // Records the index the request gave, not the layout position, then closes the dialog as
        // accepted.
        QObject::connect(pushButton, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = static_cast<int>(i);
            dialog.accept();
        });
        buttons->addWidget(pushButton);
    }
    layout->addLayout(buttons);

    dialog.exec();
    AlertAnswer answer;
    answer.button = chosen;
    if (field) {
        answer.text = field->text();
    }
    if (popUp) {
        answer.selectedItem = popUp->currentIndex();
    }
    return answer;
}

QCoro::Task<std::optional<QString>> QtDialogs::openFile(FilePanelRequest request) {
    auto* dialog = new QFileDialog(parent_, request.title, request.directory);
    // ExistingFile means only a file that already exists can be accepted.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
    }
    co_return co_await runFilePanel(dialog);
}

QCoro::Task<std::optional<QString>> QtDialogs::saveFile(FilePanelRequest request) {
    auto* dialog = new QFileDialog(parent_, request.title, request.directory);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
    }
    if (!request.suggestedName.isEmpty()) {
        dialog->selectFile(request.suggestedName);
    }
    co_return co_await runFilePanel(dialog);
}

}  // namespace zix
