#pragma once

#include "simulator_process.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

namespace zix::testing {

// True inside the test desktop's GNOME Wayland session (scripts/test-env --wayland).
bool waylandDesktopPresent();

// Makes the desktop remember a shared window, as if the DJ had picked it in the chooser
// with "remember" on: an entry in the portal's permission store whose restore data names
// the application's desktop entry and the window's title (both must match exactly). The
// returned token restores it without any chooser.
QString rememberSharedWindow(const QString& desktopEntry, const QString& title);

// The deck simulator as a native Wayland client of the test desktop.
class WaylandSimulator {
public:
    explicit WaylandSimulator(const QString& appName, QSize size = {1200, 700}, int deckCount = 2);
    ~WaylandSimulator();
    bool ready() const { return process_.ready(); }
    // Sends one JSON command and waits for its acknowledgement.
    bool command(const QByteArray& json, const QByteArray& name) {
        return process_.command(json, name);
    }
    // Ends the process; its window goes with it.
    void close() { process_.stop(); }

private:
    SimulatorProcess process_;
};

// Runs the event loop until the predicate holds or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

}  // namespace zix::testing
