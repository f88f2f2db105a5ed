#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zix {

// An installed application's desktop entry.
struct DesktopEntry {
    QString id;    // desktop file id: "org.mixxx.Mixxx" (path below applications/, '/' as '-')
    QString name;  // its Name
    QString startupWMClass;
};

// The applications/ folders to search, most important first: XDG_DATA_HOME then
// XDG_DATA_DIRS (with their standard defaults).
QStringList applicationDirectories();

// Reads the [Desktop Entry] group of one file; nothing for hidden entries, entries that
// are not applications or have no Name.
std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id);

// The desktop entries of the installed applications, looked up by window class.
class DesktopEntryIndex {
public:
    // The entry whose StartupWMClass is the class, else whose id is the class, else whose
    // id ends in "." + the class; letter case ignored.
    std::optional<DesktopEntry> find(const QString& windowClass);

private:
    void refreshIfChanged();
    void rebuild();

    bool built_ = false;
    QStringList directories_;
    QList<QDateTime> stamps_;
    QHash<QString, DesktopEntry> byWMClass_;
    QHash<QString, DesktopEntry> byID_;
    QHash<QString, DesktopEntry> byIDSuffix_;
};

}  // namespace zix
