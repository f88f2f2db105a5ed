#pragma once

#include "core/rect.h"
#include "profiles/dj_software.h"

#include <QImage>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <vector>

class QPushButton;

namespace zix {

class CropView;

// What the editor was opened for; its frames are saved only while all of it still holds.
struct CalibrationContext {
    DJWindowIdentity target;
    DJSoftware software = DJSoftware::rekordbox;
    int deckCount = 2;
    quint64 revision = 0;
    double aspect = 0;           // width ÷ height of the window when its image was captured
    bool trackingWasOn = false;  // tracking goes on again when the DJ leaves without saving
};

// The editor window: instructions, the drawing surface and the three buttons. It opens with
// `frames` drawn (the regions in use), ready to adjust or save. Closing it (by the DJ or
// by the application) deletes it and saves nothing.
class CalibrationWindow : public QWidget {
    Q_OBJECT

public:
    CalibrationWindow(const QImage& image, const CalibrationContext& context,
                      std::function<void(const CalibrationWindow&)> save,
                      const std::vector<Rect>& frames = {});

    const CalibrationContext context;
    CropView* view = nullptr;
    QPushButton* presetsButton = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* saveButton = nullptr;
    // Called once when the window closes, whoever closes it.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void(const CalibrationWindow&)> save_;
};

}  // namespace zix
