#pragma once

#include "capture/windows/window_source.h"
#include "capture/x11/x11_window_source.h"
#include "simulator_process.h"

#include <QByteArray>
#include <QColor>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace zix::testing {

// The displays of the test desktop: the bare one and the one with a window manager.
std::vector<QString> testDisplays();
QString displayLabel(const QString& display);

// A plain X window of one colour, made by the test process itself.
class RawWindow {
public:
    RawWindow(const QString& display, QRect geometry, QColor color, bool overrideRedirect = false,
              const QByteArray& windowClass = QByteArrayLiteral("zixraw\0ZixRaw"));
    ~RawWindow();
    xcb_window_t id() const { return window_; }
    void map();
    void unmap();
    void destroy();
    void raise();

private:
    void sync();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

// A running deck simulator on one display.
class Simulator : public SimulatorProcess {
public:
    Simulator(const QString& display, const QStringList& arguments)
        : SimulatorProcess(x11SimulatorEnvironment(display), arguments, 15000) {}
    qint64 processID() const { return processId(); }
};

// Lists until a window passes the test or the time is up.
std::optional<CandidateWindow> waitForWindow(
        WindowSource& source, const std::function<bool(const CandidateWindow&)>& wanted,
        int timeoutMs = 5000);
// Lists until no window passes the test or the time is up.
bool waitForNoWindow(WindowSource& source,
                     const std::function<bool(const CandidateWindow&)>& unwanted,
                     int timeoutMs = 5000);

}  // namespace zix::testing
