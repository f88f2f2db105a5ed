#pragma once

#include "app/bridge_app.h"
#include "fake_window_source.h"
#include "scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zix {

// An application object over doubles, its panel built but not launched; calibrations go to
// a real settings file in a temporary folder.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        app = makeApp();
        app->buildPanel();
    }

    std::unique_ptr<BridgeApp> makeApp(std::optional<QString> previewOrigin = std::nullopt) {
        Platform platform;
        platform.windows = &windows;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        platform.uptime = [this] { return uptime; };
        platform.now = [this] { return nowMs; };
        platform.previewOrigin = std::move(previewOrigin);
        return std::make_unique<BridgeApp>(std::move(platform));
    }

    // A chosen window, as the window choice leaves it.
    void chooseWindow(const QString& applicationID = QStringLiteral("org.mixxx.Mixxx")) {
        app->tracking.selectedTarget = DJWindowIdentity{77, 1234, applicationID};
        app->tracking.windowID = 77;
        app->tracking.selectedApplicationName = QStringLiteral("Mixxx");
    }

    // Picks a follow choice in the menu as the DJ would before tracking, without the action.
    void selectFollowMode(FollowMode mode) {
        const auto& modes = app->setup.followModes;
        const auto found = std::find(modes.begin(), modes.end(), mode);
        ASSERT_NE(found, modes.end());
        app->controls.modePicker->setCurrentIndex(static_cast<int>(found - modes.begin()));
        ASSERT_EQ(app->followMode(), mode);
    }

    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    FakeWindowSource windows;
    ScriptedDialogs dialogs;
    double uptime = 5000;
    qint64 nowMs = 1'700'000'000'000;
    std::unique_ptr<BridgeApp> app;
};

}  // namespace zix
