/*
 * Checks when the panel shows its three-line "first steps" label. On a fresh start the label is
 * shown as plain text between the window line and the mode picker. It goes once a DJ window is
 * pinned and comes back when tracking is lost with nothing calibrated. A calibration that is
 * already stored keeps it away from the start. Visibility is judged relative to the panel, so only
 * the first test has to show the panel.
 */
#include "app/panel/first_steps.h"
#include "app/panel/floating_panel.h"
#include "app_fixture.h"
#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"

#include <QCoreApplication>

namespace zix {
namespace {

class FirstStepsTest : public AppFixture {
protected:
    // A plausible candidate for activateWindow: window ID 77, a 1000×500 frame, owned by process
    // 1234 with an application name and bundle ID.
    static CandidateWindow mixxxWindow() {
        CandidateWindow window;
        window.windowID = 77;
        window.frame = QRectF(0, 0, 1000, 500);
        window.title = QStringLiteral("Mixxx 2.3");
        window.owningApplication =
                OwningApplication{1234, QStringLiteral("Mixxx"), QStringLiteral("org.mixxx.Mixxx")};
        return window;
    }

    // isVisibleTo asks whether the label would be visible if the panel were shown, so the answer
    // does not depend on the panel itself being on screen.
    bool stepsShown() const {
        return app->controls.firstStepsLabel->isVisibleTo(app->controls.panel);
    }
};

TEST_F(FirstStepsTest, AFirstStartShowsThreeStepsUnderTheWindowLine) {
    app->controls.panel->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(stepsShown());
    EXPECT_EQ(app->controls.firstStepsLabel->text(),
              "Premiers pas\n"
              "1. Ouvrez votre logiciel de DJ, platines visibles.\n"
              "2. Choisissez ce logiciel dans le menu ci-dessus.\n"
              "3. Associez l’événement avec « Associer l’événement ».");
    EXPECT_EQ(app->controls.firstStepsLabel->textFormat(), Qt::PlainText);
    // Compares each widget's top edge in panel coordinates, so the order check holds whatever
    // layouts the widgets are nested in.
    auto top = [&](QWidget* widget) {
        return widget->mapTo(app->controls.panel, QPoint(0, 0)).y();
    };
    EXPECT_LT(top(app->controls.windowLabel), top(app->controls.firstStepsLabel));
    EXPECT_LT(top(app->controls.firstStepsLabel), top(app->controls.modePicker));
    app->controls.panel->hide();
}

TEST_F(FirstStepsTest, GoneOnceAWindowIsPinnedAndBackWhenItIsLost) {
    ASSERT_TRUE(stepsShown());
    app->activateWindow(mixxxWindow());
    EXPECT_FALSE(stepsShown());
    // The tick's own refresh keeps it hidden while the window stays pinned.
    app->refreshSetup();
    EXPECT_FALSE(stepsShown());

    // Nothing was calibrated: without a window the panel waits with the steps again.
    app->invalidateTracking(QStringLiteral("Fenêtre fermée"), true);
    EXPECT_TRUE(stepsShown());
}

TEST_F(FirstStepsTest, AStoredCalibrationMeansNoFirstSteps) {
    CalibrationStore store(*settings);
    ASSERT_TRUE(saveCalibration(store, DJSoftware::serato, QStringLiteral("serato"), 2,
                                DJCalibration{{{0.1, 0.5, 0.4, 0.3}, {0.5, 0.5, 0.4, 0.3}}, 1.6}));
    // The fixture's app was made before the calibration was saved; a new app and panel are built
    // so that the stored calibration is present from their start.
    app = makeApp();
    app->buildPanel();
    EXPECT_FALSE(stepsShown());
    // Unlike the previous test, losing tracking does not bring the steps back while a calibration
    // is stored.
    app->invalidateTracking(QStringLiteral("Fenêtre fermée"), true);
    EXPECT_FALSE(stepsShown());
}

}  // namespace
}  // namespace zix
