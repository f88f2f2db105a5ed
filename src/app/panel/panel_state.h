#pragma once

#include "app/panel/problem_board.h"
#include "profiles/dj_software.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace zix {

class FloatingPanel;
class OnAirLine;

// Every control of the panel. They exist from the application object's creation on; the
// panel owns them once built.
struct Controls {
    FloatingPanel* panel = nullptr;
    OnAirLine* onAirLine = nullptr;  // the top line: what is on air
    QWidget* web = nullptr;  // the page area; a plain placeholder until the page view exists
    QLabel* statusLabel = nullptr;
    QLabel* connectionLabel = nullptr;
    QLabel* setupLabel = nullptr;
    QLabel* problemLabel = nullptr;  // under the setup line; hidden while nothing is wrong
    // Under the problems line while tracking stopped by the zone tools waits to go on.
    QPushButton* resumeButton = nullptr;
    QLabel* windowLabel = nullptr;
    QLabel* firstStepsLabel = nullptr;  // "Premiers pas", under the window line
    QPushButton* settingsButton = nullptr;
    QPushButton* trackingButton = nullptr;
    QWidget* settingsStack = nullptr;
    QComboBox* modePicker = nullptr;
    QComboBox* softwarePicker = nullptr;
    QComboBox* deckCountPicker = nullptr;
    QCheckBox* audibleToggle = nullptr;
    // Sound check.
    QLabel* audioLabel = nullptr;
    QProgressBar* audioMeter = nullptr;  // the level in dBFS, from -60 (empty) to 0 (full)
    QComboBox* audioSourcePicker = nullptr;
    QPushButton* audioButton = nullptr;
    // Guest requests.
    QComboBox* inboxPicker = nullptr;
    QLabel* inboxLabel = nullptr;
    QCheckBox* inboxNotifications = nullptr;
    QPushButton* requestsButton = nullptr;
    QWidget* requestsStack = nullptr;
    // The calibration editor, while open.
    QPointer<QWidget> calibrationWindow;
};

// The DJ's set-up choices.
struct SetupState {
    DJSoftware software = DJSoftware::rekordbox;
    int deckCount = 2;
    std::vector<FollowMode> followModes;
    std::optional<QString> signalURL;  // local path of the chosen .zixlive file
};

// What the problems line shows, and the timer that takes a failure away when its time is up.
struct ProblemState {
    ProblemBoard board;
    QTimer* expiry = nullptr;
};

// The journal's lines, newest last.
struct JournalState {
    std::vector<QString> diagnostics;
    QString lastDiagnostic;
};

}  // namespace zix
