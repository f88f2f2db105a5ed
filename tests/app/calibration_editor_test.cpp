/*
 * Tests the calibration editor: the CropView where the DJ drags one frame per deck over a captured
 * frame, and the CalibrationWindow that wraps it with presets, reset and save buttons. Drags go
 * through Qt's top-left widget coordinates, while the stored rectangles are normalised to the
 * image with a lower-left origin; several expectations check that flip with worked numbers. The
 * fixture tests drive the whole flow: calibrate() captures the chosen DJ window and opens the
 * editor, and the save button calls back into the app. Saving succeeds only while the editor's
 * context still matches the app, and the result is checked on disk.
 */
#include "tracking_fixture.h"

#include "app/calibration/calibration_window.h"
#include "app/calibration/crop_view.h"
#include "profiles/calibration_store.h"
#include "profiles/dj_calibration.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

namespace zix {
namespace {

using CalibrationEditorTest = TrackingFixture;

// The status line published after a successful save; the context-change cases also check that it
// never appears.
const QString kSaved =
        "idle · Zones enregistrées. Chargez vos morceaux puis cliquez Tester le réglage avant "
        "de démarrer.";

// A drag in Qt widget coordinates (top-left origin), as the DJ's mouse makes it.
void drag(CropView& view, QPoint from, QPoint to) {
    // Press, move and release as three separate events, so the view sees a full drag and not just
    // a click.
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
}

// Compares field by field with a tolerance, because normalised coordinates come from pixel
// divisions and are not exactly representable.
void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// The 2000 x 1000 frame in a 1100 x 500 view: scale 0.5, the image at x 50 … 1050, full height.
struct DrawingSurface {
    // The view counts each update notification, so tests can tell a change that was accepted from
    // one that was refused.
    DrawingSurface() : view(codedFrame(), 4) {
        view.resize(1100, 500);
        view.updated = [this] { ++updates; };
        view.show();
    }
    CropView view;
    int updates = 0;
};

// Fit by the smaller scale, centred on the other axis.
TEST(CropViewTest, ImageIsFittedAndCentred) {
    CropView view(codedFrame(), 2);
    view.resize(1100, 500);
    // A 1100 x 500 view gives scale 0.5 (500 / 1000), so the 1000 px wide image is centred with
    // (1100 - 1000) / 2 = 50 px on each side.
    EXPECT_EQ(view.imageRect(), QRectF(50, 0, 1000, 500));
    view.resize(800, 600);
    // An 800 x 600 view gives scale 0.4 (800 / 2000), so the image is 400 px high and sits (600 -
    // 400) / 2 = 100 px down.
    EXPECT_EQ(view.imageRect(), QRectF(0, 100, 800, 400));
}

TEST(CropViewTest, FramesAreDrawnInDeckOrderAndAdjustedInPlace) {
    DrawingSurface surface;
    CropView& view = surface.view;
    ASSERT_EQ(view.imageRect(), QRectF(50, 0, 1000, 500));

    // Four frames; the last drag runs past the image's right edge and is clipped to it.
    drag(view, {70, 20}, {470, 220});
    // Each drag fills the next free deck in order, with no need to say which deck is meant.
    drag(view, {570, 20}, {970, 220});
    drag(view, {70, 270}, {470, 470});
    // The end at x 1095 lies in the right bar; it is clipped to the image edge at 1050, so the
    // width becomes (1050 - 570) / 1000 = 0.48.
    drag(view, {570, 270}, {1095, 470});
    // Each accepted drag emits exactly one update.
    ASSERT_EQ(view.rectangles.size(), 4u);
    EXPECT_EQ(surface.updates, 4);
    // Lower-left origin: a frame near the top of the view has a high y.
    expectNear(view.rectangles[0], {0.02, 0.56, 0.4, 0.4});
    // Worked example for frame 1: x = (570 - 50) / 1000 = 0.52, width 400 / 1000 = 0.4, and y = 1
    // - 220 / 500 = 0.56 because the lower Qt edge becomes the normalised origin.
    expectNear(view.rectangles[1], {0.52, 0.56, 0.4, 0.4});
    expectNear(view.rectangles[2], {0.02, 0.06, 0.4, 0.4});
    // Frames 3 and 4 were dragged from Qt y 270 to 470, so y = 1 - 470 / 500 = 0.06.
    expectNear(view.rectangles[3], {0.52, 0.06, 0.48, 0.4});

    // A click inside frame 2 and a 60 x 30 drag replace frame 2, which keeps its number.
    drag(view, {600, 100}, {660, 130});
    // The press at (600, 100) lies inside frame 2 (Qt x 570 to 970, y 20 to 220), so the drag
    // replaces that frame and does not append one.
    ASSERT_EQ(view.rectangles.size(), 4u);
    EXPECT_EQ(surface.updates, 5);
    // The new frame: x = (600 - 50) / 1000 = 0.55, y = 1 - 130 / 500 = 0.74, and 60 and 30 px
    // become 0.06 of the width and of the height.
    expectNear(view.rectangles[1], {0.55, 0.74, 0.06, 0.06});
    expectNear(view.rectangles[0], {0.02, 0.56, 0.4, 0.4});

    // Too small (both limits are strict), either way round: nothing changes.
    const std::vector<Rect> before = view.rectangles;
    // In this view each rejected drag sits exactly on one limit, 50 px wide or 25 px high; the
    // accepted 60 x 30 drag above lies past both.
    drag(view, {600, 100}, {650, 130});  // 50 x 30
    // Dragged from lower right to upper left; the size test applies to the normalised span
    // whichever corner the drag starts from.
    drag(view, {660, 130}, {600, 105});  // 60 x 25
    EXPECT_EQ(view.rectangles, before);
    EXPECT_EQ(surface.updates, 5);
    // A refused drag must also clear the view's drag state, so the next press starts fresh.
    EXPECT_FALSE(view.dragging);
    EXPECT_FALSE(view.starting);

    // All frames drawn: a drag from outside every frame adds nothing, nor does one from
    // outside the image.
    drag(view, {500, 240}, {1000, 260});
    // These presses fall in the gaps between the four frames; with every deck already drawn there
    // is no frame left to add or replace.
    drag(view, {500, 250}, {800, 450});
    // x 20 is in the left black bar, before the image starts at 50.
    drag(view, {20, 100}, {400, 400});
    EXPECT_EQ(view.rectangles, before);
    EXPECT_EQ(surface.updates, 5);
}

// Presses in either black bar, left (x 10) or right (x 1060), are ignored even when the drag ends
// over the image.
TEST(CropViewTest, ADragStartedOutsideTheImageDoesNothing) {
    DrawingSurface surface;
    drag(surface.view, {10, 100}, {400, 400});
    drag(surface.view, {1060, 100}, {600, 400});
    EXPECT_TRUE(surface.view.rectangles.empty());
    EXPECT_EQ(surface.updates, 0);
}

// The frame outlines and labels land where the frames are, in their colours.
TEST(CropViewTest, DrawsTheImageAndEachFrameInItsColour) {
    // A real screenshot checked into the tests, so the pixel colours are checked against realistic
    // content.
    const QImage reference(QStringLiteral(ZIX_REFERENCE_SCREENSHOT));
    ASSERT_FALSE(reference.isNull());
    // The null parent makes the editor a top-level window, which is shown and laid out so its view
    // gets a real size before grabbing.
    CalibrationWindow editor(reference, {{}, DJSoftware::mixxx, 2, 0, 16.0 / 9}, nullptr);
    editor.show();
    editor.layout()->activate();
    // Fills the view with the preset frames, so there are frames to draw.
    editor.presetsButton->click();
    CropView& view = *editor.view;

    // Grabs the view's rendering as an image for pixel checks; setting ZIX_SCREENSHOT_DIR also
    // saves the whole editor for inspection.
    const QImage shot = view.grab().toImage();
    if (const QByteArray folder = qgetenv("ZIX_SCREENSHOT_DIR"); !folder.isEmpty()) {
        editor.grab().save(QString::fromLocal8Bit(folder) + "/calibration-editor.png");
    }
    // Maps a frame from view coordinates to Qt ones, then samples the pixel at fractions fx, fy of
    // its on-screen box; fy 1.0 lands on the lower outline.
    const auto colourAt = [&](const QRectF& viewFrame, double fx, double fy) {
        const QRectF onScreen = view.toQt(viewFrame);
        return shot.pixelColor(QPoint(qRound(onScreen.x() + fx * onScreen.width()),
                                      qRound(onScreen.y() + fy * onScreen.height())));
    };
    // Deck 1 blue, deck 2 green, on the frames' lower edges (y 0.26 of the image height).
    const QRectF first = view.viewRect(view.rectangles[0]);
    const QRectF second = view.viewRect(view.rectangles[1]);
    EXPECT_EQ(colourAt(first, 0.5, 1.0), QColor(0, 122, 255));
    EXPECT_EQ(colourAt(second, 0.5, 1.0), QColor(52, 199, 89));
    // Black bars beside the image where the view is wider than it.
    const QRectF shown = view.imageRect();
    // The bar check runs only when the bar is at least 2 px wide, so a view whose width happens to
    // fit the image is not tested for a bar it lacks.
    if (shown.x() >= 2) {
        EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), QColor(Qt::black));
    }
    EXPECT_GT(shown.width(), 900);
}

// A frame's label never covers the upper part of the frame, where decks show their title:
// it sits above the frame, below it when there is no room above, or in its lower corner.
TEST(CropViewTest, LabelsStayOffTheUpperPartOfTheirFrame) {
    // A uniform grey (gray value 128) background, so any pixel darker than 20 can only come from
    // the label.
    QImage grey(2000, 1000, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    const struct {
        const char* label;
        Rect frame;
    } cases[] = {
            {"room above", {0.1, 0.3, 0.5, 0.5}},
            {"at the top of the image", {0.1, 0.4, 0.5, 0.6}},
            {"the whole image", {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CropView view(grey, 1);
        // 1000 x 500 matches the 2:1 image exactly, so there is no bar and image pixels map one to
        // one onto the view.
        view.resize(1000, 500);  // the image fills the view
        view.rectangles = {c.frame};
        const QImage shot = view.grab().toImage();
        // The frame's on-screen box in Qt pixels, rounded to whole pixels.
        const QRect frame = view.toQt(view.viewRect(c.frame)).toRect();
        // The upper half, shrunk by 3 px on each side, so the frame's own outline is not counted
        // as covering.
        const QRect upperHalf(frame.left() + 3, frame.top() + 3, frame.width() - 6,
                              frame.height() / 2 - 3);
        int tagPixels = 0;
        int coveringPixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // Counts dark pixels across the whole shot, so a label placed anywhere counts, and
                // notes those that fall inside the protected half.
                if (qGray(shot.pixel(x, y)) < 20) {
                    ++tagPixels;
                    coveringPixels += upperHalf.contains(x, y) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(tagPixels, 200) << "the label is drawn";
        // Worked cases in this 500 px view. The first frame's top is at Qt y (1 - 0.8) * 500 =
        // 100, which leaves room above. The second reaches y 1.0, whose top is Qt 0, so its label
        // goes below. The whole-image frame has room neither above nor below, so its label sits in
        // the lower corner.
        EXPECT_EQ(coveringPixels, 0);
    }
}

// The save button's text follows the deck count: singular for one zone, with the count for
// several.
TEST(CalibrationWindowTest, SaveButtonCountsItsZones) {
    const struct {
        int decks;
        const char* title;
    } cases[] = {{1, "Enregistrer la zone"}, {3, "Enregistrer les 3 zones"}};
    for (const auto& c : cases) {
        CalibrationContext context;
        context.deckCount = c.decks;
        const CalibrationWindow editor(codedFrame(), context, {});
        // A default context with only deckCount set is enough to build the window.
        EXPECT_EQ(editor.saveButton->text(), c.title);
    }
}

// calibrate() stops tracking, captures the DJ window, and opens the editor over the fresh capture.
TEST_F(CalibrationEditorTest, CalibrateOpensTheEditorOverAFreshCapture) {
    app->activateWindow(mixxxWindow());
    app->tracking.enabled = true;
    // The revision is read before calibrate(), so the check below proves calibrate raised it by
    // exactly one and gave the new value to the editor.
    const quint64 revision = app->tracking.calibrationRevision;
    // calibrate() is a coroutine; waitFor runs the event loop until it finishes.
    QCoro::waitFor(app->calibrate());

    EXPECT_FALSE(app->tracking.busy);
    // Tracking is switched off while calibrating, and busy is released once the editor is open.
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_EQ(lastPublished(), "idle · Calibration en cours. Le suivi est arrêté.");
    auto* editor = qobject_cast<CalibrationWindow*>(app->controls.calibrationWindow.data());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "ZIX RAVERER Zadoze · zones Mixxx");
    EXPECT_TRUE(editor->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(editor->context.revision, revision + 1);
    EXPECT_EQ(editor->context.aspect, 2.0);
    // The editor holds the full captured frame, not a scaled copy.
    EXPECT_EQ(editor->view->image.size(), QSize(kFrameWidth, kFrameHeight));
    EXPECT_EQ(editor->saveButton->text(), "Enregistrer les 2 zones");
    const auto* label = editor->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              "Dessinez les 2 zones dans l’ordre des platines 1 à 2. Incluez titre complet, "
              "artiste et compteur. « Positions de départ » propose des cadres à confirmer : "
              "cliquez dans un cadre puis redessinez-le pour l’ajuster. Évitez la bibliothèque. "
              "Testez les zones après enregistrement.");
}

// The editor opens with the frames in use, ready to adjust or save: the installed regions,
// else the automatic profile's first layout.
TEST_F(CalibrationEditorTest, EditorOpensWithTheRegionsInUse) {
    // Two frames for the fixture's two decks, which the editor shows as they are.
    const DeckLayout installed = {{0.05, 0.5, 0.4, 0.3}, {0.55, 0.5, 0.4, 0.3}};
    const struct {
        const char* label;
        DeckLayout regions;
        DeckLayout shown;
    } cases[] = {
            {"installed regions", installed, installed},
            {"no regions yet", {}, CalibrationAudit::automaticCandidates(2).front()},
            {"regions of another deck count",
             {installed[0]},
             CalibrationAudit::automaticCandidates(2).front()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case restarts the fixture, so no editor, regions or settings carry over from the
        // previous case.
        TearDown();
        SetUp();
        app->activateWindow(mixxxWindow());
        // A layout of one frame for two decks is treated like no layout: the editor falls back to
        // the first automatic candidate.
        app->tracking.regions = c.regions;
        QCoro::waitFor(app->calibrate());
        auto* editor = qobject_cast<CalibrationWindow*>(app->controls.calibrationWindow.data());
        ASSERT_NE(editor, nullptr);
        // In every case the editor opens with one frame per deck, so save is enabled at once.
        EXPECT_EQ(editor->view->rectangles, c.shown);
        EXPECT_TRUE(editor->saveButton->isEnabled());
        // Reset clears every frame, which disables save again.
        editor->resetButton->click();
        EXPECT_FALSE(editor->saveButton->isEnabled());
    }
}

// Without a chosen window, calibrate() only reports the problem on both labels and opens nothing.
TEST_F(CalibrationEditorTest, CalibrateWithoutAWindowOrWhileBusy) {
    QCoro::waitFor(app->calibrate());
    EXPECT_EQ(app->controls.statusLabel->text(), "Choisissez d’abord la fenêtre du logiciel DJ.");
    EXPECT_EQ(app->controls.problemLabel->text(), "Choisissez d’abord la fenêtre du logiciel DJ.");
    EXPECT_FALSE(app->controls.calibrationWindow);

    app->activateWindow(mixxxWindow());
    // A calibration that finds busy set must not start: no capture, no new generation, and busy
    // stays set because this call never took it.
    app->tracking.busy = true;
    const quint64 generation = app->tracking.generation;
    QCoro::waitFor(app->calibrate());
    EXPECT_EQ(app->tracking.generation, generation);
    EXPECT_TRUE(app->tracking.busy);
    EXPECT_EQ(hooked.captures, 0);
    // Released by hand so the next call can proceed.
    app->tracking.busy = false;

    // The window went away: nothing opens and busy is released.
    windows.windows.clear();
    // Once the window list is empty, the chosen window can no longer be found; calibrate() then
    // releases busy and publishes the unavailable status.
    QCoro::waitFor(app->calibrate());
    EXPECT_FALSE(app->controls.calibrationWindow);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(lastPublished(),
              "unavailable · La fenêtre choisie est indisponible. Affichez-la ou choisissez-la "
              "à nouveau.");
}

TEST_F(CalibrationEditorTest, AWindowChangedDuringTheCaptureOpensNothing) {
    app->activateWindow(mixxxWindow());
    // The capture hook invalidates tracking while the capture is in progress, so calibrate() sees
    // that the state moved on when it resumes.
    hooked.onCapture = [this] { app->invalidateTracking("autre chose", false); };
    // Nothing opens, and the invalidation's own message is the last one published.
    QCoro::waitFor(app->calibrate());
    EXPECT_FALSE(app->controls.calibrationWindow);
    EXPECT_FALSE(app->tracking.busy);
    EXPECT_EQ(lastPublished(), "idle · autre chose");
}

// Save stays disabled until there is one frame per deck; reset and presets update it as well.
TEST_F(CalibrationEditorTest, SaveIsOfferedOnlyWithOneFramePerDeckAndStoresThem) {
    app->activateWindow(mixxxWindow());
    QCoro::waitFor(app->calibrate());
    auto* editor = qobject_cast<CalibrationWindow*>(app->controls.calibrationWindow.data());
    ASSERT_NE(editor, nullptr);
    editor->layout()->activate();
    CropView& view = *editor->view;
    // Reset first so the drags below fill decks 1 and 2 in order, not the frames the editor opened
    // with.
    editor->resetButton->click();  // draw from an empty editor
    // The Qt point of a normalised image point (lower-left origin).
    const auto at = [&view](double nx, double ny) {
        // Builds a zero-size rectangle at the image point in view coordinates and lets toQt flip
        // it, which gives the Qt pixel for a normalised point.
        const QRectF shown = view.imageRect();
        return view
                .toQt(QRectF(shown.x() + nx * shown.width(), shown.y() + ny * shown.height(), 0, 0))
                .topLeft()
                .toPoint();
    };

    // Each drag goes from high y to low y in normalised terms, that is downward on screen in Qt
    // terms.
    drag(view, at(0.02, 0.9), at(0.45, 0.5));
    EXPECT_FALSE(editor->saveButton->isEnabled());
    // The second frame completes both decks, and only then is save offered.
    drag(view, at(0.52, 0.9), at(0.95, 0.5));
    EXPECT_TRUE(editor->saveButton->isEnabled());
    editor->resetButton->click();
    EXPECT_TRUE(view.rectangles.empty());
    EXPECT_FALSE(editor->saveButton->isEnabled());
    // Presets for two decks fill both frames at once, so save is offered straight away.
    editor->presetsButton->click();
    EXPECT_EQ(view.rectangles, CalibrationAudit::presets(2));
    EXPECT_TRUE(editor->saveButton->isEnabled());
    // Adjust deck 2 from its preset.
    drag(view, at(0.6, 0.8), at(0.9, 0.4));
    // A pixel and a half of the shown image's height, which absorbs the toPoint rounding at both
    // ends of the drag.
    const double slack = 1.5 / view.imageRect().height();
    EXPECT_NEAR(view.rectangles[1].x, 0.6, slack);
    EXPECT_NEAR(view.rectangles[1].y, 0.4, slack);
    EXPECT_NEAR(view.rectangles[1].width, 0.3, slack);
    EXPECT_NEAR(view.rectangles[1].height, 0.4, slack);
    // Replacing frame 2 leaves frame 1 untouched and exactly equal to its preset.
    EXPECT_EQ(view.rectangles[0], CalibrationAudit::presets(2)[0]);

    // State from an earlier test run that a new save must clear.
    app->tracking.testedDecks = {1};
    app->tracking.audibleConfirmed = true;
    const quint64 generation = app->tracking.generation;
    // A QPointer becomes null once the editor is deleted, which shows that saving both closes and
    // destroys it.
    const QPointer<CalibrationWindow> watched(editor);
    const std::vector<Rect> drawn = view.rectangles;
    // The rectangles are copied before the click, because saving destroys the editor that owns the
    // view.
    editor->saveButton->click();

    EXPECT_EQ(app->tracking.regions, drawn);
    EXPECT_EQ(app->tracking.calibratedAspect, 2.0);
    // New zones invalidate any earlier test of the decks: tested decks and audible confirmation
    // are both reset.
    EXPECT_TRUE(app->tracking.testedDecks.empty());
    EXPECT_FALSE(app->tracking.audibleConfirmed);
    EXPECT_FALSE(app->tracking.enabled);
    // Saving advances the tracking generation by one.
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(lastPublished(), kSaved);
    EXPECT_FALSE(app->controls.calibrationWindow);
    // The editor is deleted through a deferred delete, so those events are flushed before the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);

    // Stored in the settings file under the window's key, read back by a fresh store.
    settings->sync();
    // The key combines software, the window's application id and the deck count; a change to any
    // of them would be a different entry.
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    const auto bytes = CalibrationStore(reread).data(
            calibrationKey(DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2));
    ASSERT_TRUE(bytes);
    const auto stored = DJCalibration::fromJson(*bytes);
    ASSERT_TRUE(stored);
    // The stored record must equal the one rebuilt from the drawn frames and the 2.0 aspect.
    EXPECT_EQ(*stored, DJCalibration::fromFrames(drawn, 2.0));
}

// Once the app's state has moved on, an editor opened earlier must not save its frames.
TEST_F(CalibrationEditorTest, AnEditorWhoseContextChangedSavesNothing) {
    app->activateWindow(mixxxWindow());
    const QString key = calibrationKey(DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2);
    const struct {
        const char* label;
        std::function<void()> change;
        bool closes;
    } cases[] = {
            {"follow mode changed", [this] { app->modeChanged(); }, true},
            {"tracking invalidated", [this] { app->invalidateTracking("x", false); }, true},
            {"another window chosen", [this] { app->activateWindow(mixxxWindow(78)); }, false},
            {"deck count changed behind the editor", [this] { app->setup.deckCount = 3; }, false},
    };
    // Each case changes the state after the editor opens and presets are filled. Then it either
    // checks that the editor closed and tries a late save, or clicks save on the still-open
    // editor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh fixture per case, so no regions or stored calibration from an earlier case can
        // satisfy the checks.
        TearDown();
        SetUp();
        app->activateWindow(mixxxWindow());
        QCoro::waitFor(app->calibrate());
        auto* editor = qobject_cast<CalibrationWindow*>(app->controls.calibrationWindow.data());
        ASSERT_NE(editor, nullptr);
        const QPointer<CalibrationWindow> watched(editor);
        // A copy of the editor's context, kept so it can be passed to saveDrawnZones after the
        // editor is gone.
        const CalibrationContext context = editor->context;
        // Presets give one frame per deck, so save would be enabled; any refusal comes from the
        // changed context alone.
        editor->presetsButton->click();

        c.change();
        // Mode changes and invalidation close the editor; a new window or deck count leaves it
        // open, but its save is refused and it stays open.
        if (c.closes) {
            EXPECT_FALSE(app->controls.calibrationWindow);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(watched);
            // What the closed editor held, saved late, is refused too.
            app->saveDrawnZones(context, CalibrationAudit::presets(2));
        } else {
            // Stops the case if the editor vanished, since the click below would then dereference
            // a deleted widget.
            ASSERT_TRUE(watched);
            editor->saveButton->click();
            EXPECT_TRUE(watched);
        }
        // Whichever way the case went, no regions are installed, nothing is stored under the key,
        // and the saved status is never published.
        EXPECT_TRUE(app->tracking.regions.empty());
        EXPECT_FALSE(CalibrationStore(*settings).data(key));
        EXPECT_NE(lastPublished(), kSaved);
        // Deletes an editor left open before the next TearDown; for the closed cases the pointer
        // is already null and the delete does nothing.
        delete watched.data();
    }
}

// Closing the window discards the drawn frames: it saves nothing to tracking or settings, and
// releases the app's reference.
TEST_F(CalibrationEditorTest, ClosingTheEditorSavesNothing) {
    app->activateWindow(mixxxWindow());
    QCoro::waitFor(app->calibrate());
    auto* editor = qobject_cast<CalibrationWindow*>(app->controls.calibrationWindow.data());
    ASSERT_NE(editor, nullptr);
    editor->presetsButton->click();
    editor->close();
    // Flushes deferred deletes so the app's pointer to the editor is cleared before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(app->controls.calibrationWindow);
    EXPECT_TRUE(app->tracking.regions.empty());
    EXPECT_FALSE(CalibrationStore(*settings).data(
            calibrationKey(DJSoftware::mixxx, QStringLiteral("org.mixxx.Mixxx"), 2)));
}

}  // namespace
}  // namespace zix
