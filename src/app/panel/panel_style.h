#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

namespace zix {

// The panel's dark appearance.
namespace PanelColors {
QColor title();       // the brand blue of the panel's title
QColor label();       // primary text
QColor secondary();   // secondary text
QColor systemBlue();  // the accent: selections, links
// The accent as text on the panel's grey buttons: light enough for 4.5:1 against them.
QColor accentText();
QColor systemOrange();  // page failures
QColor pageBackground();
}  // namespace PanelColors

// The system font at a size in points (one point is one device-independent pixel).
QFont systemFont(int pointSize, QFont::Weight weight = QFont::Normal);

// The dark palette on a window, and on every drop-down list and menu of the application.
void applyDarkAppearance(QWidget* window);

// A wrapping, read-only label that shows plain text only.
QLabel* makeLabel(const QString& text, int pointSize, const QColor& colour);
void setLabelColour(QLabel* label, const QColor& colour);

// The panel's ordinary button: a push button with the system font of size 12.
QPushButton* button(const QString& title);
// Keeps room around the longest of the titles a button may show, so that no title runs to
// its edges.
void fitTitles(QPushButton* pushButton, const QStringList& titles);
// Sets a button's text colour (the content tint).
void setContentTint(QPushButton* pushButton, const QColor& colour);

}  // namespace zix
