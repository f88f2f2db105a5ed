/*
 * Builds the calibration editor window around a CropView: instructions, the drawing surface, and
 * buttons for starting positions, reset and save. The save button is enabled only while the view
 * holds one frame per deck, and the view's updated callback and the other two buttons keep it in
 * that state. Saving hands the whole window to the save callback, which reads its context and
 * frames. Closing runs onClosed at most once.
 */
#include "app/calibration/calibration_window.h"

#include "app/calibration/crop_view.h"
#include "profiles/preflight.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace zix {

namespace {

QString instructions(int n) {
    const QString count = QString::number(n);
    return QStringLiteral("Dessinez les ") + count +
           QStringLiteral(" zones dans l’ordre des platines 1 à ") + count +
           QStringLiteral(
                   ". Incluez titre complet, artiste et compteur. « Positions de départ » "
                   "propose des cadres à confirmer : cliquez dans un cadre puis "
                   "redessinez-le pour l’ajuster. Évitez la bibliothèque. Testez les zones "
                   "après enregistrement.");
}

}  // namespace

CalibrationWindow::CalibrationWindow(const QImage& image, const CalibrationContext& editorContext,
                                     std::function<void(const CalibrationWindow&)> save,
                                     const std::vector<Rect>& frames)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      context(editorContext),
      save_(std::move(save)) {
    // The window is deleted once closed, so nothing may keep using a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ZIX RAVERER Zadoze · zones ") + name(context.software));

    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    stack->setContentsMargins(15, 15, 15, 15);

    auto* label = new QLabel(instructions(context.deckCount), this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    stack->addWidget(label);

    view = new CropView(image, context.deckCount, this);
    stack->addWidget(view, 1);

    auto* buttons = new QHBoxLayout;
    presetsButton = new QPushButton(QStringLiteral("Positions de départ"), this);
    resetButton = new QPushButton(QStringLiteral("Recommencer"), this);
    saveButton =
            new QPushButton(context.deckCount == 1 ? QStringLiteral("Enregistrer la zone")
                                                   : QStringLiteral("Enregistrer les ") +
                                                             QString::number(context.deckCount) +
                                                             QStringLiteral(" zones"),
                            this);
    buttons->addWidget(presetsButton);
    buttons->addWidget(resetButton);
    buttons->addWidget(saveButton);
    stack->addLayout(buttons);

    // Starting frames are taken only when there is one per deck; for example, 3 frames for 4 decks
    // leave the view empty.
    if (static_cast<int>(frames.size()) == context.deckCount) {
        view->rectangles = frames;
    }
    saveButton->setEnabled(static_cast<int>(view->rectangles.size()) == context.deckCount);
    view->updated = [this] {
        saveButton->setEnabled(static_cast<int>(view->rectangles.size()) == context.deckCount);
    };
    connect(presetsButton, &QPushButton::clicked, this, [this] {
        // Presets replace every drawn frame, and saving becomes available at once.
        view->rectangles = CalibrationAudit::presets(context.deckCount);
        view->update();
        saveButton->setEnabled(true);
    });
    connect(resetButton, &QPushButton::clicked, this, [this] {
        view->rectangles.clear();
        view->update();
        saveButton->setEnabled(false);
    });
    // The callback decides whether the frames may still be kept; the window itself neither stores
    // them nor closes here.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save_) {
            save_(*this);
        }
    });

    resize(1050, 650);
    // The window is centred on the primary screen's free area when there is one, else left where
    // the window system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void CalibrationWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Only an accepted close runs onClosed, which is cleared before the call so that a second
    // close cannot run it again.
    if (event->isAccepted() && onClosed) {
        std::exchange(onClosed, nullptr)();
    }
}

}  // namespace zix
