/*
 * Checks the floating panel's layout and its on-air line through the shared application fixture.
 * cutTexts walks every visible label, button and combo box of the panel. It compares the room each
 * one has with what its text needs, and with the bounds of the window and of its parent, then
 * returns one description for each widget that fails. The first test runs it over a grid of window
 * sizes and open sections. The others check how a detection result becomes the state, title and
 * artist texts, and that the on-air line shows them large, bold and in strong contrast on its own
 * background.
 */
#include "app/panel/floating_panel.h"
#include "app/panel/on_air_line.h"
#include "app_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <cmath>

namespace zix {
namespace {

using PanelLayoutTest = AppFixture;

// Relative luminance of an opaque colour (sRGB).
double luminance(const QColor& colour) {
    // Linearises one sRGB channel given in 0..1 by redF() and the like: values up to 0.03928 are
    // scaled linearly, higher ones follow the 2.4 power curve, so 0 maps to 0 and 1.0 to (1.055 /
    // 1.055)^2.4 = 1.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // Weights green most and blue least; pure white gives 1.0 and pure black 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    // Each luminance is offset by 0.05 before dividing lighter by darker, so the ratio is at least
    // 1 and the order of the arguments doesn't matter; white on black gives 1.05 / 0.05 = 21.
    return (lighter + 0.05) / (darker + 0.05);
}

// Prefixes the text with the widget's class name so a failure line tells which kind of widget was
// cut, for example QLabel « text ».
QString named(const QWidget* widget, const QString& text) {
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" « ") + text +
           QStringLiteral(" »");
}

// Every text of the panel that the panel does not show whole: a label or button smaller
// than what its text needs, a menu whose current item is elided, anything lying partly
// outside the window or outside its parent.
QStringList cutTexts(QWidget* panel) {
    QStringList cut;
    const QRect window = panel->rect();
    // findChildren searches all descendants recursively, so widgets nested in sections and scroll
    // areas are checked too.
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
        // Hidden widgets, including those inside a closed section, and zero-sized ones show
        // nothing and are skipped.
        if (!widget->isVisibleTo(panel) || widget->size().isEmpty()) {
            continue;
        }
        QString text;
        bool fits = true;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            // An empty label can't be cut and is not reported.
            if (text.isEmpty()) {
                continue;
            }
            // A wrapping label fits when the height it needs at its current width is within its
            // height and its minimumSizeHint width is within its width; a single-line label must
            // get its whole size hint in both directions.
            fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height() &&
                                               label->minimumSizeHint().width() <= label->width()
                                     : label->sizeHint().width() <= label->width() &&
                                               label->sizeHint().height() <= label->height();
        } else if (auto* pushed = qobject_cast<QAbstractButton*>(widget)) {
            text = pushed->text();
            fits = pushed->sizeHint().width() <= pushed->width() &&
                   pushed->sizeHint().height() <= pushed->height();
            // A push button's title keeps some room from its edges.
            if (qobject_cast<QPushButton*>(widget)) {
                // sizeHint can be met while the title still touches the frame, so push buttons
                // also need the text's advance plus 8 on each side: a title 100 wide needs a
                // button at least 116 wide.
                fits = fits &&
                       pushed->fontMetrics().horizontalAdvance(text) + 2 * 8 <= pushed->width();
            }
        } else if (auto* picker = qobject_cast<QComboBox*>(widget)) {
            text = picker->currentText();
            QStyleOptionComboBox option;
            option.initFrom(picker);
            option.editable = picker->isEditable();
            // The style's edit-field rectangle is what is left for the current text once the frame
            // and arrow are taken off, so it is the width the current item really gets.
            const QRect field = picker->style()->subControlRect(
                    QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
            fits = picker->fontMetrics().horizontalAdvance(text) <= field.width();
            if (!fits) {
                // Appends the needed and available widths to the report, for example (212 > 190).
                text += QStringLiteral(" (%1 > %2)")
                                .arg(picker->fontMetrics().horizontalAdvance(text))
                                .arg(field.width());
            }
        } else {
            continue;
        }
        // Maps the widget's origin into panel coordinates so its rectangle can be compared with
        // the panel's own rect.
        const QRect placed(widget->mapTo(panel, QPoint(0, 0)), widget->size());
        const QWidget* parent = widget->parentWidget();
        // What a section scrolls to may lie beyond the window; it must lie inside its section.
        bool scrolls = false;
        // Any scroll area among the ancestors waives the window check, since scrolled content may
        // extend past the window.
        for (const QWidget* up = parent; up && !scrolls; up = up->parentWidget()) {
            scrolls = qobject_cast<const QScrollArea*>(up) != nullptr;
        }
        // geometry() is in the parent's coordinates, so comparing it with parent->rect() checks
        // that the widget lies wholly inside its parent even when the window check is waived; a
        // widget with no parent needs only the window check.
        const bool inside = (scrolls || window.contains(placed)) &&
                            (!parent || parent->rect().contains(widget->geometry()));
        if (!fits || !inside) {
            // Each report names the widget and its text, then gives its size and its position
            // within the panel.
            cut << named(widget, text) + QStringLiteral(" %1×%2 at %3,%4")
                                                 .arg(widget->width())
                                                 .arg(widget->height())
                                                 .arg(placed.x())
                                                 .arg(placed.y());
        }
    }
    return cut;
}

// At the minimum width, the default width and a wider one, with either section open or
// none, every text is shown whole and the on-air line stays at the top.
TEST_F(PanelLayoutTest, NothingIsCutAtAnyWidthWhateverIsOpen) {
    // Section to open before measuring; nothing leaves both settings and requests closed.
    enum class Open { nothing, settings, requests };
    // 320×650 is the minimum size panelPlacement reports and 350×790 the largest frame it places;
    // 480 is wider than either.
    const QSize sizes[] = {{320, 650}, {320, 790}, {350, 650}, {350, 790}, {480, 790}};
    // A long follow choice and a long track: the longest texts the panel has to hold.
    app->controls.modePicker->setCurrentIndex(0);
    for (const QSize size : sizes) {
        for (const Open open : {Open::nothing, Open::settings, Open::requests}) {
            SCOPED_TRACE(QStringLiteral("%1×%2, open: %3")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(int(open))
                                 .toStdString());
            // Rebuilds the application for each combination, because toggleSettings and
            // toggleRequests flip their section and a reused app would carry the previous
            // combination's open section into the next.
            TearDown();
            SetUp();
            FloatingPanel* panel = app->controls.panel;
            panel->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
            // Resized only once the window is exposed.
            panel->resize(size);
            if (open == Open::settings) {
                app->toggleSettings();
            } else if (open == Open::requests) {
                app->toggleRequests();
            }
            // The longer tracking title, a long track on air and a problem shown.
            app->tracking.enabled = true;
            app->page.catalog = {{"t1", "Le titre le plus long de toute la soirée dansante",
                                  "Un artiste au nom assez long"}};
            app->publish({"playing", QStringLiteral("t1"), 1, ""});
            ASSERT_EQ(app->controls.trackingButton->text(), "Arrêter le suivi");
            app->showProblem(QStringLiteral(
                    "La fenêtre choisie est indisponible. Affichez-la ou choisissez-la à "
                    "nouveau."));
            // Forces the pending layout pass and delivers queued events, so the geometries read
            // below are the ones the layout settles on.
            panel->layout()->activate();
            QCoreApplication::processEvents();

            // When the content's minimum size exceeds the requested size the window grows, so an
            // unchanged width and height show that the content fitted.
            EXPECT_EQ(panel->width(), size.width()) << "the content fits in the window";
            EXPECT_EQ(panel->height(), size.height()) << "the content fits in the window";
            const QStringList cut = cutTexts(panel);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
            const QRect onAir(app->controls.onAirLine->mapTo(panel, QPoint(0, 0)),
                              app->controls.onAirLine->size());
            EXPECT_TRUE(panel->rect().contains(onAir));
            // The line's top must lie within the first 20 points of the panel, whichever section
            // is open.
            EXPECT_LT(onAir.top(), 20) << "at the top of the panel";
        }
    }
}

TEST(OnAirTextsTest, StateTitleAndArtistOfAPublishedResult) {
    const std::vector<CatalogTrack> catalog = {{"t1", "Alors on danse", "Stromae"},
                                               {"t2", "Levels", "Avicii"}};
    // Each case pairs a result with the texts expected: a catalog id gives its title and artist,
    // an id missing from the catalog becomes the title with no artist, and each status other than
    // playing or paused gives the no-playback text and a dash, even when a known id comes with it,
    // as with idle.
    const struct {
        DetectionResult result;
        OnAirTexts shown;
    } cases[] = {
            {{"playing", QStringLiteral("t2"), 1, ""}, {"En lecture", "Levels", "Avicii"}},
            {{"paused", QStringLiteral("t1"), 2, ""}, {"En pause", "Alors on danse", "Stromae"}},
            {{"playing", QStringLiteral("inconnu"), 1, ""}, {"En lecture", "inconnu", ""}},
            {{"reading", std::nullopt, std::nullopt, ""}, {"Aucune lecture", "—", ""}},
            {{"idle", QStringLiteral("t1"), 1, ""}, {"Aucune lecture", "—", ""}},
            {{"unavailable", std::nullopt, std::nullopt, ""}, {"Aucune lecture", "—", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.status.toStdString());
        // Compares whole OnAirTexts values, so all three texts must match at once.
        EXPECT_EQ(onAirTexts(c.result, catalog), c.shown);
    }
}

// What plays is on the panel's top line, large, bold and in high contrast, whatever is open.
TEST_F(PanelLayoutTest, OnAirLineShowsThePublishedTrackLargeAndBold) {
    app->page.catalog = {{"t2", "Levels", "Avicii"}};
    // Publishing goes through the app, so the checks below read what the line's labels were
    // actually set to.
    app->publish({"playing", QStringLiteral("t2"), 1, "ok"});
    const OnAirLine& line = *app->controls.onAirLine;
    EXPECT_EQ(line.stateLabel->text(), "En lecture");
    EXPECT_EQ(line.titleLabel->text(), "Levels");
    EXPECT_EQ(line.artistLabel->text(), "Avicii");
    // Plain text format keeps a title containing markup characters from being rendered as rich
    // text.
    EXPECT_EQ(line.titleLabel->textFormat(), Qt::PlainText);
    // QFontInfo reports the font actually resolved for the label, so a font that resolves to fewer
    // than 20 pixels fails.
    EXPECT_GE(QFontInfo(line.titleLabel->font()).pixelSize(), 20);
    EXPECT_TRUE(line.titleLabel->font().bold());
    for (const QLabel* label : {line.titleLabel, line.artistLabel, line.stateLabel}) {
        SCOPED_TRACE(label->text().toStdString());
        const QColor text = label->palette().color(QPalette::WindowText);
        // Opaque colours are required because luminance ignores alpha, so a translucent text would
        // be rated higher than it appears.
        EXPECT_EQ(text.alpha(), 255);
        // The state line needs 4.5:1 and the title and artist 7:1, the WCAG AA and AAA levels for
        // normal text.
        EXPECT_GE(contrast(text, OnAirLine::background()), label == line.stateLabel ? 4.5 : 7.0);
    }
    // Without auto-fill the palette's Window colour isn't painted, and the contrast above would be
    // measured against a background that is never drawn.
    EXPECT_TRUE(line.autoFillBackground());
    EXPECT_EQ(line.palette().color(QPalette::Window), OnAirLine::background());

    // A non-playing status with no track resets the line: state and title fall back, and the
    // artist label is hidden rather than left empty.
    app->publish({"idle", std::nullopt, std::nullopt, "Détection arrêtée."});
    EXPECT_EQ(line.stateLabel->text(), "Aucune lecture");
    EXPECT_EQ(line.titleLabel->text(), "—");
    EXPECT_TRUE(line.artistLabel->isHidden());
}

}  // namespace
}  // namespace zix
