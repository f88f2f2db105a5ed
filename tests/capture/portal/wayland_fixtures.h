#pragma once

#include "simulator_process.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace zix::testing {

// True inside the test desktop's GNOME Wayland session (scripts/test-env --wayland).
bool waylandDesktopPresent();

// Makes the desktop remember a shared window, as if the DJ had picked it in the chooser
// with "remember" on: an entry in the portal's permission store whose restore data names
// the application's desktop entry and the window's title (both must match exactly). The
// returned token restores it without any chooser.
QString rememberSharedWindow(const QString& desktopEntry, const QString& title);
// The same with the application id exactly as the shell lists it ("window:3" for a window
// whose application GNOME does not know, "org.mixxx.Mixxx.desktop" otherwise).
QString rememberSharedShellWindow(const QString& shellAppID, const QString& title);

// A window of the desktop as GNOME Shell lists it.
struct ShellWindow {
    QString title;
    QString appID;
    bool focused = false;
    int width = 0;
};

// The desktop's windows, asked the way the shell's own portal asks: the shell lists them
// only to a few bus names, and the test desktop's bus lets the test own one of them.
// Nothing when the shell does not answer.
std::vector<ShellWindow> shellWindows();

// Leaves GNOME Shell's Overview, where no window has the keyboard (the shell may open it
// on its own while it starts).
bool leaveOverview();

// Keys pressed in the focused window through Mutter's remote desktop service, as a user
// at the keyboard would. The session lives as long as the object.
class RemoteKeyboard {
public:
    RemoteKeyboard();
    ~RemoteKeyboard();
    bool ready() const { return !session_.isEmpty(); }
    // X keysyms (0xff0d Return, 'd'), with a modifier held around it when given (0xffe9 Alt).
    bool press(quint32 keysym, quint32 modifier = 0);

private:
    bool send(quint32 keysym, bool down);
    QString session_;
};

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
