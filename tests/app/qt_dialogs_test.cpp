/*
 * Drives the real Qt alert dialogs and checks the French texts Qt itself shows. `alert()` blocks
 * in a modal loop, so each test first queues a callback with `whenShown`. That callback then runs
 * inside that loop and inspects the open dialog's widgets. It ends the dialog by clicking a
 * button, pressing Escape or rejecting it, and the test then checks the `AlertAnswer` that
 * `alert()` returned.
 */
#include "app/panel/qt_dialogs.h"
#include "app/panel/french_translations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zix {
namespace {

// Acts on the alert once it is on screen.
void whenShown(std::function<void(QDialog*)> act) {
    // A zero-delay single shot fires only when an event loop runs. Here that is the modal loop
    // `alert()` starts, so this must be queued before `alert()` is called, because `alert()` does
    // not return until the dialog closes.
    QTimer::singleShot(0, [act = std::move(act)] {
        // The dialog is found as the application's top modal widget. If nothing modal is open yet,
        // this is null and the check below stops the callback.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

// Returns the first button whose text matches exactly, or nullptr when none does.
QPushButton* buttonTitled(QDialog* dialog, const QString& title) {
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == title) {
            return candidate;
        }
    }
    return nullptr;
}

// A journal-long text fits the screen and opens on its last line.
TEST(QtDialogs, LongTextScrollsAndOpensOnItsLastLine) {
    // Gives the dialogs a window to be parented to before the alert is shown.
    QWidget parent;
    QtDialogs dialogs;
    dialogs.setParentWindow(&parent);
    QStringList lines;
    // Builds 150 numbered journal lines, so the informative text needs vertical scrolling.
    for (int i = 1; i <= 150; ++i) {
        lines << QStringLiteral("22:13:%1 · ligne %1").arg(i);
    }
    // Set only at the end of the callback. If the dialog was never found or the callback stopped
    // early, this stays false and the final check fails.
    bool checked = false;
    whenShown([&](QDialog* dialog) {
        // The scroll area is looked up by its object name, "longText".
        auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("longText"));
        ASSERT_NE(area, nullptr);
        QScrollBar* bar = area->verticalScrollBar();
        // Laid out and scrolled once the dialog's events have run.
        EXPECT_TRUE(QTest::qWaitFor(
                [bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 5000));
        // The available geometry leaves out the screen's reserved areas, so the dialog must fit
        // what can really be shown.
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->height(), screen.height());
        checked = true;
        // Rejecting closes the modal loop, so `alert()` returns and the final check can run.
        dialog->reject();
    });
    AlertRequest request;
    request.message = QStringLiteral("Journal ZIX Sidekare");
    request.informative = lines.join('\n');
    request.buttons = {QStringLiteral("Fermer")};
    dialogs.alert(request);
    EXPECT_TRUE(checked);
}

// File and save dialogs, standard buttons and context menus come from Qt in French.
TEST(FrenchTranslations, QtsOwnTextsAreFrench) {
    // Installs the translators on the running application, which must succeed before any Qt text
    // can read as French.
    ASSERT_TRUE(installFrenchTranslations(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "Ouvrir");
}

// Markup in the message and informative text must show literally, so every label is plain text.
// The text field starts with the given value and size, and the first button is the default. The
// answer carries the pressed button's index and the field's edited text.
TEST(QtDialogs, AlertShowsPlainTextAndAnswersTheFieldAndButton) {
    QtDialogs dialogs;
    AlertRequest request;
    request.message = "<b>Adresse</b>";
    request.informative = "<a href='x'>lien</a>";
    request.buttons = {"Ouvrir la démo", "Annuler"};
    request.accessory = AlertAccessory{
            AlertAccessory::Kind::textField, "https://a.example", QSize(390, 26), {}};
    whenShown([](QDialog* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "https://a.example");
        EXPECT_EQ(field->size(), QSize(390, 26));
        field->setText("https://b.example");
        QPushButton* open = buttonTitled(dialog, "Ouvrir la démo");
        ASSERT_NE(open, nullptr);
        // The first listed button is the default, so Enter would also choose it.
        EXPECT_TRUE(open->isDefault());
        open->click();
    });
    // Returns after the callback clicks "Ouvrir la démo", which is index 0 in `buttons`.
    const AlertAnswer answer = dialogs.alert(request);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.text, "https://b.example");
}

// The pop-up starts on its first item. The answer reports the pressed button's index and the
// pop-up's selected index. Escape dismisses the alert with button -1, with no button chosen.
TEST(QtDialogs, PopUpAnswersItsSelectionAndEscapeDismisses) {
    QtDialogs dialogs;
    AlertRequest request;
    request.message = "Quelle fenêtre DJ suivre ?";
    request.buttons = {"Choisir cette fenêtre", "Annuler"};
    request.accessory =
            AlertAccessory{AlertAccessory::Kind::popUp, {}, QSize(460, 30), {"A · #1", "B · #2"}};
    whenShown([](QDialog* dialog) {
        auto* popUp = dialog->findChild<QComboBox*>();
        ASSERT_NE(popUp, nullptr);
        EXPECT_EQ(popUp->currentIndex(), 0);
        popUp->setCurrentIndex(1);
        buttonTitled(dialog, "Annuler")->click();
    });
    AlertAnswer answer = dialogs.alert(request);
    EXPECT_EQ(answer.button, 1);
    EXPECT_EQ(answer.selectedItem, 1);

    // A second alert is scripted the same way; the first callback has already run and is not
    // reused.
    whenShown([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    answer = dialogs.alert(request);
    EXPECT_EQ(answer.button, -1);
}

}  // namespace
}  // namespace zix
