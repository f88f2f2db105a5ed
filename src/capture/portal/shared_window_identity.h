#pragma once

#include "capture/windows/desktop_entries.h"
#include "capture/windows/window_source.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <optional>

namespace zix {

// What the desktop remembers of a shared window: the application's desktop entry id and
// the window's title, exactly as its restore matches them.
struct SharedWindowIdentity {
    QString desktopID;  // "org.mixxx.Mixxx" (without ".desktop"); may be empty
    QString title;
};

// The portal gives no process and no title with a stream. It does keep what it restores by
// in the permission store, under the restore token it handed out: the GNOME backend's
// data names the window's application and title. Nothing when the store has no such entry
// or holds data of another shape.
std::optional<SharedWindowIdentity> rememberedWindow(const QDBusConnection& bus,
                                                     const QString& restoreToken);

// Rewrites the title under which the desktop remembers the window shared with this token.
// GNOME 43 restores a window only by its exact title, and a DJ application retitles its
// window after the playing track ("Artist - Title | Mixxx"): written just before a restore,
// a panel restarted mid-set gets its window back without the chooser. False when the store
// holds no GNOME window under the token or refused the change.
bool retitleRememberedWindow(const QDBusConnection& bus, const QString& restoreToken,
                             const QString& title);

// Whether GNOME named the application itself: it calls a window whose application it does
// not know "window:N", a name that changes with every window.
bool namedByDesktop(const SharedWindowIdentity& identity);

// The application that owns a shared window, as the panel names it: its desktop entry's
// name and id; for a window GNOME did not name, the application part of the title ("… |
// Mixxx"), through the entry it names when there is one; else the id the desktop gave.
OwningApplication sharedWindowOwner(
        const SharedWindowIdentity& identity,
        const std::function<std::optional<DesktopEntry>(const QString&)>& findEntry);

}  // namespace zix
