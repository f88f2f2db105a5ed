/*
 * Holds the panel's fixed colours and the helpers that build and tint its labels and buttons.
 * applyDarkAppearance sets one dark palette on the panel window and, by class name, on the
 * application's menus and combo box lists. makeLabel and button give new widgets the system font,
 * and fitTitles sizes a button for the longest title it may show. The two tint helpers copy the
 * widget's current palette and change one role, so colours set earlier stay.
 */
#include "app/panel/panel_style.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace zix {

namespace PanelColors {
QColor title() {
    return QColor::fromRgbF(0.027f, 0.408f, 0.965f, 1.0f);
}
QColor label() {
    // Alpha 217 of 255, about 85% opaque white.
    return QColor(255, 255, 255, 217);
}
QColor secondary() {
    // Alpha 153 of 255, 60% opacity.
    return QColor(235, 235, 245, 153);
}
QColor systemBlue() {
    return QColor(10, 132, 255);
}

QColor accentText() {
    return QColor(120, 190, 255);
}
QColor systemOrange() {
    return QColor(255, 159, 10);
}
QColor pageBackground() {
    return QColor::fromRgbF(0.04f, 0.06f, 0.1f, 1.0f);
}
}  // namespace PanelColors

QFont systemFont(int pointSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    // A pixel size ignores the screen's logical DPI and replaces any point size the application
    // font carried.
    font.setPixelSize(pointSize);
    font.setWeight(weight);
    return font;
}

void applyDarkAppearance(QWidget* window) {
    QPalette palette;
    const QColor window_(40, 40, 42);
    const QColor base(30, 30, 32);
    const QColor control(64, 64, 68);
    const QColor text = PanelColors::label();
    palette.setColor(QPalette::Window, window_);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window_);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, control);
    palette.setColor(QPalette::ButtonText, QColor(255, 255, 255, 230));
    palette.setColor(QPalette::ToolTipBase, control);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, PanelColors::secondary());
    palette.setColor(QPalette::Highlight, PanelColors::systemBlue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(90, 90, 95));
    palette.setColor(QPalette::Midlight, QColor(75, 75, 80));
    palette.setColor(QPalette::Mid, QColor(50, 50, 54));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Link, PanelColors::systemBlue());
    // Disabled text of every kind drops to alpha 90, about 35% white.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 90));
    window->setPalette(palette);
    // Without auto-fill, the Window colour is not painted behind the window's contents.
    window->setAutoFillBackground(true);
    // Drop-down lists and menus are windows of their own and take the application's light
    // palette: the menu palette (which Fusion also gives combo box lists) is the panel's.
    QApplication::setPalette(palette, "QMenu");
    QApplication::setPalette(palette, "QComboBoxPrivateContainer");
}

void setLabelColour(QLabel* label, const QColor& colour) {
    // Starts from the label's own palette, so only the text colour changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* makeLabel(const QString& text, int pointSize, const QColor& colour) {
    auto* label = new QLabel;
    // Outside text (page errors, window titles, server messages) lands in these labels.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // The text can be selected and copied, but not edited or followed as a link.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(systemFont(pointSize));
    setLabelColour(label, colour);
    return label;
}

QPushButton* button(const QString& title) {
    auto* pushButton = new QPushButton(title);
    pushButton->setFont(systemFont(12));
    // Not auto-default, so having focus never makes it the default button of a dialog.
    pushButton->setAutoDefault(false);
    fitTitles(pushButton, {title});
    return pushButton;
}

void fitTitles(QPushButton* pushButton, const QStringList& titles) {
    // Ten pixels on each side of the text, at least.
    constexpr int sideRoom = 10;
    int widest = 0;
    for (const QString& title : titles) {
        // Measured with the button's current font, so this must run after the font is set, as
        // button() does.
        widest = std::max(widest, pushButton->fontMetrics().horizontalAdvance(title));
    }
    // For titles 80 and 95 pixels wide, the minimum width is 95 + 20 = 115.
    pushButton->setMinimumWidth(widest + 2 * sideRoom);
}

void setContentTint(QPushButton* pushButton, const QColor& colour) {
    QPalette palette = pushButton->palette();
    palette.setColor(QPalette::ButtonText, colour);
    pushButton->setPalette(palette);
}

}  // namespace zix
