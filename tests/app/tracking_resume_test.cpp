#include "tracking_fixture.h"

#include "app/calibration/calibration_window.h"
#include "app/calibration/crop_view.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

namespace zix {
namespace {

using TrackingResumeTest = TrackingFixture;

const QString kEditorPause = "Suivi arrêté pendant le réglage des zones.";
const QString kSavedPause =
        "Suivi arrêté : zones enregistrées. Reprenez le suivi pour les confirmer.";
const QString kTestPause = "Suivi arrêté par le test des zones.";

// Leaving the zone tools never leaves tracking off in silence: it goes back as it was, or
// the problems line says it is off and offers to take it up again in one click.
TEST_F(TrackingResumeTest, LeavingTheZoneToolsPutsTrackingBackOrSaysItIsOff) {
    const DeckLayout layout = CalibrationAudit::presets(2);
    const auto editor = [this] {
        return qobject_cast<CalibrationWindow*>(app->controls.calibrationWindow.data());
    };
    const auto openEditor = [&] {
        QCoro::waitFor(app->calibrate());
        ASSERT_NE(editor(), nullptr);
    };
    const struct {
        const char* label;
        bool trackingBefore;
        std::function<void()> leave;
        bool trackingAfter;
        QString pausedLine;  // empty: no pause shown
    } cases[] = {
            {"editor closed by its window's X while tracking",
             true,
             [&] {
                 openEditor();
                 // While the editor is open the pause is in sight.
                 EXPECT_EQ(app->controls.problemLabel->text(), kEditorPause);
                 EXPECT_FALSE(app->controls.resumeButton->isHidden());
                 editor()->close();
             },
             true,
             {}},
            {"editor closed by its window's X while stopped",
             false,
             [&] {
                 openEditor();
                 editor()->close();
             },
             false,
             {}},
            {"editor saved while tracking", true,
             [&] {
                 openEditor();
                 editor()->presetsButton->click();
                 editor()->saveButton->click();
             },
             false, kSavedPause},
            {"editor that could not open while tracking",
             true,
             [&] {
                 windows.windows.clear();
                 QCoro::waitFor(app->calibrate());
                 EXPECT_EQ(editor(), nullptr);
             },
             true,
             {}},
            {"zone test while tracking", true,
             [&] {
                 show(layout, {{catalog[0], 10}, {catalog[1], 20}});
                 QCoro::waitFor(app->testZones());
             },
             false, kTestPause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        trackingOn(layout);
        app->tracking.enabled = c.trackingBefore;
        c.leave();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(app->tracking.enabled, c.trackingAfter);
        EXPECT_EQ(app->controls.trackingButton->text(),
                  c.trackingAfter ? "Arrêter le suivi" : "Démarrer le suivi");
        EXPECT_EQ(app->controls.problemLabel->text(), c.pausedLine);
        EXPECT_EQ(app->controls.resumeButton->isHidden(), c.pausedLine.isEmpty());
        if (c.pausedLine.isEmpty()) {
            continue;
        }
        // One click takes tracking up again, and the line goes.
        app->controls.resumeButton->click();
        EXPECT_TRUE(app->tracking.enabled);
        EXPECT_EQ(app->controls.trackingButton->text(), "Arrêter le suivi");
        EXPECT_EQ(app->controls.problemLabel->text(), "");
        EXPECT_TRUE(app->controls.resumeButton->isHidden());
    }
}

// Choosing another set-up is not a pause: nothing offers to go on with the old one.
TEST_F(TrackingResumeTest, ANewSetUpEndsThePause) {
    trackingOn(CalibrationAudit::presets(2));
    QCoro::waitFor(app->calibrate());
    ASSERT_FALSE(app->controls.resumeButton->isHidden());
    app->controls.deckCountPicker->setCurrentIndex(2);
    app->deckCountChanged();
    EXPECT_FALSE(app->controls.calibrationWindow);
    EXPECT_EQ(app->controls.problemLabel->text(), "");
    EXPECT_TRUE(app->controls.resumeButton->isHidden());
    EXPECT_FALSE(app->tracking.enabled);
}

}  // namespace
}  // namespace zix
