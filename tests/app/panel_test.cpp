/*
 * Tests the floating panel's look, window behaviour and placement: dark popups and menus, two
 * sections that exclude each other, the tool-window flags and quit action, the top-to-bottom order
 * and widths of the controls, and button contrast. panelPlacement and movedRight are checked as
 * pure functions over given visible areas, then moveRight is checked on a shown panel. The
 * remaining tests follow the application's life: launch starts the tracking timer and defers the
 * window choice, destroying the object before then cancels that choice, and only closing the panel
 * ends the event loop.
 */
#include "app/panel/floating_panel.h"
#include "app/panel/panel_geometry.h"
#include "app_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zix {
namespace {

using PanelTest = AppFixture;

// The panel's drop-down lists and menus open dark like the panel, light text on them.
TEST_F(PanelTest, DropDownListsAndMenusOpenDark) {
    app->controls.panel->show();
    // Mean HSL lightness over every pixel of a grab; a null image returns 255 before the division
    // runs, so an empty grab fails the dark check instead of dividing by zero.
    const auto averageLightness = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += QColor(image.pixel(x, y)).lightness();
            }
        }
        return image.isNull() ? 255 : int(sum / (qint64(image.width()) * image.height()));
    };
    for (QComboBox* picker :
         {app->controls.softwarePicker, app->controls.modePicker, app->controls.deckCountPicker}) {
        SCOPED_TRACE(picker->currentText().toStdString());
        // Each combo box's popup is opened for real; its list view sits in a separate top-level
        // container, reached through window().
        picker->showPopup();
        QAbstractItemView* list = picker->view();
        QWidget* popup = list->window();
        // Waits until the popup is mapped, so grab() paints real pixels.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        EXPECT_LT(popup->palette().color(QPalette::Window).lightness(), 80);
        EXPECT_LT(list->palette().color(QPalette::Base).lightness(), 80);
        EXPECT_GT(list->palette().color(QPalette::Text).lightness(), 180);
        // Averaging painted pixels also catches a style that paints light despite a dark palette.
        EXPECT_LT(averageLightness(popup->grab().toImage()), 100);
        // Closed before the next picker opens, so each grab holds one popup only.
        picker->hidePopup();
    }
    // Parented to the panel so it takes on the panel's palette and style.
    QMenu menu(app->controls.panel);
    menu.addAction(QStringLiteral("Quitter ZIX Sidekare"));
    // Polishing applies the style without showing the menu, so the palette read next is the one it
    // would be shown with.
    menu.ensurePolished();
    EXPECT_LT(menu.palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(menu.palette().color(QPalette::WindowText).lightness(), 180);
}

TEST_F(PanelTest, SectionsStartHiddenAndAtMostOneIsShown) {
    // Sets the requests button's title with its count before the first checks.
    app->refreshRequestsButton();
    EXPECT_TRUE(app->controls.settingsStack->isHidden());
    EXPECT_TRUE(app->controls.requestsStack->isHidden());
    EXPECT_EQ(app->controls.settingsButton->text(), "Réglages");
    EXPECT_EQ(app->controls.requestsButton->text(), "Demandes invités · 0 ▾");

    struct Step {
        QPushButton* pressed;
        bool settingsShown;
        bool requestsShown;
        const char* settingsTitle;
        const char* requestsTitle;
    };
    // A press opens its own section and closes the other, and a second press on an open section
    // closes it; the settings title reads Masquer while its section is open, and the requests
    // arrow points up while the list is open.
    const std::vector<Step> steps = {
            {app->controls.settingsButton, true, false, "Masquer", "Demandes invités · 0 ▾"},
            {app->controls.requestsButton, false, true, "Réglages", "Demandes invités · 0 ▴"},
            {app->controls.settingsButton, true, false, "Masquer", "Demandes invités · 0 ▾"},
            {app->controls.settingsButton, false, false, "Réglages", "Demandes invités · 0 ▾"},
            {app->controls.requestsButton, false, true, "Réglages", "Demandes invités · 0 ▴"},
            {app->controls.requestsButton, false, false, "Réglages", "Demandes invités · 0 ▾"},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        QTest::mouseClick(step.pressed, Qt::LeftButton);
        EXPECT_EQ(!app->controls.settingsStack->isHidden(), step.settingsShown);
        EXPECT_EQ(!app->controls.requestsStack->isHidden(), step.requestsShown);
        EXPECT_EQ(app->controls.settingsButton->text(), QString::fromUtf8(step.settingsTitle));
        EXPECT_EQ(app->controls.requestsButton->text(), QString::fromUtf8(step.requestsTitle));
    }
}

TEST_F(PanelTest, IsAFloatingToolWindowWithItsTitleAndQuitAction) {
    const Qt::WindowFlags flags = app->controls.panel->windowFlags();
    // Tool and stays-on-top keep the panel over other windows, and WA_ShowWithoutActivating lets
    // it appear without taking focus.
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(app->controls.panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(app->controls.panel->windowTitle(), "ZIX RAVERER · Live Sidekar");

    const QList<QAction*> actions = app->controls.panel->actions();
    // The single action is what the ActionsContextMenu policy shows on a right click, and it
    // carries the Ctrl+Q shortcut.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.front()->text(), "Quitter ZIX Sidekare");
    EXPECT_EQ(actions.front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(app->controls.panel->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(PanelTest, ControlsStandInTheirOrder) {
    app->controls.panel->show();
    // Opens the requests section so its stack takes part in the ordering.
    app->toggleRequests();
    // Lets the layout place the shown section before the tops are compared.
    QCoreApplication::processEvents();
    auto top = [&](QWidget* widget) {
        return widget->mapTo(app->controls.panel, QPoint(0, 0)).y();
    };
    const std::vector<std::pair<const char*, QWidget*>> order = {
            {"settings button", app->controls.settingsButton},
            {"software", app->controls.softwarePicker},
            {"window", app->controls.windowLabel},
            {"follow", app->controls.modePicker},
            {"requests button", app->controls.requestsButton},
            {"requests", app->controls.requestsStack},
            {"setup", app->controls.setupLabel},
            {"page", app->controls.web},
    };
    // Each top must be strictly below the previous one, so two controls sharing a row would fail.
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_LT(top(order[i - 1].second), top(order[i].second))
                << order[i - 1].first << " above " << order[i].first;
    }
    // The full-width lines are as wide as the page area.
    for (QWidget* line :
         std::initializer_list<QWidget*>{app->controls.windowLabel, app->controls.setupLabel,
                                         app->controls.requestsStack, app->controls.inboxPicker}) {
        // inboxPicker is checked for width although it is not in the order list.
        EXPECT_EQ(line->width(), app->controls.web->width());
    }
    // The page area is exactly 18 narrower than the panel, and at least 200 tall.
    EXPECT_EQ(app->controls.web->width(), app->controls.panel->width() - 18);
    EXPECT_GE(app->controls.web->height(), 200);
    for (QLabel* label :
         {app->controls.statusLabel, app->controls.connectionLabel, app->controls.windowLabel,
          app->controls.setupLabel, app->controls.inboxLabel, app->controls.audioLabel}) {
        // Plain text keeps status, window and setup messages from being read as markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    app->controls.panel->hide();
}

struct PlacementCase {
    const char* label;
    // Visible area passed to panelPlacement; nullopt stands for no screen.
    std::optional<QRect> visible;
    QRect frame;
    QSize minimum;
};

TEST(PanelGeometry, HugsTheBottomRightOfTheVisibleArea) {
    // Width is 0.28 of the visible width kept between 320 and 350, and height is at most 790 and
    // at most the visible height less 24. With 1200×900: 1200 × 0.28 = 336, x = 1200 − 8 − 336 =
    // 856, y = 900 − 12 − 790 = 98. On a 600-high screen the height becomes 576 and the minimum
    // height drops to match it.
    const std::vector<PlacementCase> cases = {
            {"no screen", std::nullopt, QRect(856, 48, 336, 790), QSize(320, 650)},
            {"narrow screen", QRect(0, 0, 1000, 700), QRect(672, 12, 320, 676), QSize(320, 650)},
            {"wide screen", QRect(0, 0, 2560, 1600), QRect(2202, 798, 350, 790), QSize(320, 650)},
            {"width × 0.28 in range", QRect(0, 0, 1200, 900), QRect(856, 98, 336, 790),
             QSize(320, 650)},
            {"offset area under a top bar", QRect(100, 30, 1440, 870), QRect(1182, 98, 350, 790),
             QSize(320, 650)},
            {"short screen", QRect(0, 0, 1280, 600), QRect(922, 12, 350, 576), QSize(320, 576)},
    };
    for (const PlacementCase& c : cases) {
        const PanelPlacement placement = panelPlacement(c.visible);
        EXPECT_EQ(placement.frame, c.frame) << c.label;
        EXPECT_EQ(placement.minimumSize, c.minimum) << c.label;
        // Margins are checked only when an area exists, since the no-screen frame has nothing to
        // be measured against.
        if (c.visible) {
            // 8 points in from the right, 12 above the bottom.
            EXPECT_EQ(c.visible->x() + c.visible->width() - (c.frame.x() + c.frame.width()), 8);
            EXPECT_EQ(c.visible->y() + c.visible->height() - (c.frame.y() + c.frame.height()), 12);
        }
    }
}

TEST(PanelGeometry, MoveRightKeepsAHighBottomAndRaisesALowOne) {
    // movedRight keeps the size and sets x to 1920 − 10 − 336 = 1574. It keeps y unless the bottom
    // lies closer than 10 to the visible bottom, in which case y becomes 1080 − 10 − 600 = 470.
    const QRect visible(0, 0, 1920, 1080);
    // Bottom 200 points above the visible bottom: only x changes.
    EXPECT_EQ(movedRight(QRect(100, 280, 336, 600), visible), QRect(1574, 280, 336, 600));
    // Bottom 4 points above it: raised to 10.
    EXPECT_EQ(movedRight(QRect(100, 476, 336, 600), visible), QRect(1574, 470, 336, 600));
    // Exactly 10 points above: unchanged.
    EXPECT_EQ(movedRight(QRect(100, 470, 336, 600), visible), QRect(1574, 470, 336, 600));
}

TEST_F(PanelTest, MoveRightPlacesThePanel10PointsInsideTheRightEdge) {
    app->controls.panel->show();
    QCoreApplication::processEvents();
    const QRect visible = app->controls.panel->screen()->availableGeometry();
    // Moves the panel near the top-left corner first, so moveRight has to shift it.
    app->controls.panel->move(visible.x() + 20, visible.y() + 20);
    QCoreApplication::processEvents();
    const QRect before = app->controls.panel->outerFrame();
    app->moveRight();
    QCoreApplication::processEvents();
    const QRect after = app->controls.panel->outerFrame();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(visible.x() + visible.width() - (after.x() + after.width()), 10);
    // Same rule as movedRight: the top stays unless the bottom would come within 10 of the visible
    // bottom.
    EXPECT_EQ(after.y(),
              std::min(before.y(), visible.y() + visible.height() - 10 - after.height()));
    app->controls.panel->hide();
}

TEST_F(PanelTest, LaunchShowsThePanelAndStartsTheTickTimer) {
    app->launch();
    EXPECT_TRUE(app->controls.panel->isVisible());
    ASSERT_NE(app->tracking.timer, nullptr);
    EXPECT_TRUE(app->tracking.timer->isActive());
    // The tick timer fires every 1.2 s, the step tickOnce also takes in the problem-line tests.
    EXPECT_EQ(app->tracking.timer->interval(), 1200);
    EXPECT_EQ(app->controls.requestsButton->text(), "Demandes invités · 0 ▾");
    // Dialogs opened by the app are given the panel as their parent window.
    EXPECT_EQ(dialogs.parentWindow, app->controls.panel);
    app->controls.panel->hide();
}

// WCAG relative luminance of an opaque colour.
double luminance(const QColor& colour) {
    // red() and the like give 0..255 integers, so each channel is scaled to 0..1 before the same
    // curve.
    const auto channel = [](double value) {
        value /= 255;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

double contrast(const QColor& first, const QColor& second) {
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// The accent buttons stay readable: at least 4.5:1 (WCAG AA) against the button.
TEST_F(PanelTest, AccentButtonsAreReadable) {
    // Builds the panel so the accent buttons carry their styled palettes.
    app->buildPanel();
    for (QPushButton* button : {app->controls.trackingButton, app->controls.requestsButton}) {
        const QPalette palette = button->palette();
        // Compares each button's ButtonText with its Button colour, both taken from the button's
        // own palette.
        EXPECT_GE(contrast(palette.color(QPalette::ButtonText), palette.color(QPalette::Button)),
                  4.5)
                << button->text().toStdString();
    }
}

// The automatic window choice follows 0.8 s after launch; an application object gone before
// then leaves nothing behind that would run (or wait) later.
TEST_F(PanelTest, TheWindowChoiceAfterLaunchWaitsForTheObjectThatLaunched) {
    app->launch();
    app->controls.panel->hide();
    // Destroys the app within the 0.8 s delay; the 1.5 s wait runs events past that point, and no
    // window listing may happen.
    app.reset();
    QTest::qWait(1500);
    EXPECT_EQ(windows.listings, 0);

    app = makeApp();
    app->launch();
    app->controls.panel->hide();
    // Right after launch nothing is listed yet, because the choice is deferred.
    EXPECT_EQ(windows.listings, 0);
    // Once the delay passes, the fresh app lists windows exactly once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return windows.listings == 1; }, 10000));
}

TEST_F(PanelTest, ClosingThePanelEndsTheProgramButOtherWindowsDoNot) {
    app->launch();
    // A second top-level window, open alongside the panel.
    QWidget editor;
    editor.setWindowTitle("ZIX RAVERER Zadoze · zones Rekordbox");
    editor.show();

    // Another window closing leaves the loop running until the test ends it with 7.
    QTimer::singleShot(0, &editor, &QWidget::close);
    // Had closing the editor ended the loop, exec would return 0 instead of 7.
    QTimer::singleShot(300, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);

    // The panel closing ends it with 0, long before the guard's 9.
    QTimer guard;
    // The guard ends the loop with 9 if closing the panel hasn't ended it within 5 s.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(9); });
    guard.start(5000);
    // The close is queued so that it runs inside the loop that exec starts.
    QTimer::singleShot(0, app->controls.panel, &QWidget::close);
    // Exit code 0 shows that the loop ended because the panel closed, not through the guard.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
}  // namespace zix
