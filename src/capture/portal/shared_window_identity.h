#pragma once

#include <QDBusConnection>
#include <QString>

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

}  // namespace zix
