/*
 * Maps an X window class to the desktop entry of its application. The application folders come
 * from the XDG data variables, most important first. The index reads the *.desktop files below
 * each folder in sorted order and fills three lookup tables, keyed by case-folded StartupWMClass,
 * by desktop id and by the last dot-separated part of the id. find() rebuilds the tables first
 * whenever the folder list or a folder's modification time has changed.
 */
#include "capture/windows/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace zix {

namespace {

// readDesktopEntry returns nothing for larger files without reading them.
constexpr qint64 maximumEntrySize = 256 * 1024;

// Undoes the escapes of a desktop entry string value.
QString unescaped(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
            case 's':
                text += u' ';
                break;
            case 'n':
                text += u'\n';
                break;
            case 't':
                text += u'\t';
                break;
            case 'r':
                text += u'\r';
                break;
            // Any other escaped character stands for itself, so a doubled backslash gives one
            // backslash.
            default:
                text += next;
                break;
        }
    }
    return text;
}

void keepFirst(QHash<QString, DesktopEntry>& table, const QString& key, const DesktopEntry& entry) {
    if (!table.contains(key)) {
        table.insert(key, entry);
    }
}

// Relative folders from the environment are dropped rather than resolved against the working
// directory.
QString absoluteOrEmpty(const QString& path) {
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

}  // namespace

QStringList applicationDirectories() {
    QStringList bases;
    QString dataHome = absoluteOrEmpty(qEnvironmentVariable("XDG_DATA_HOME"));
    // Without a usable XDG_DATA_HOME, the user's folder is HOME/.local/share.
    if (dataHome.isEmpty() && !qEnvironmentVariable("HOME").isEmpty()) {
        dataHome = absoluteOrEmpty(qEnvironmentVariable("HOME") + QStringLiteral("/.local/share"));
    }
    if (!dataHome.isEmpty()) {
        bases << dataHome;
    }
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        const QString base = absoluteOrEmpty(dir);
        // A folder listed twice keeps its first, more important position.
        if (!base.isEmpty() && !bases.contains(base)) {
            bases << base;
        }
    }
    QStringList directories;
    for (const QString& base : bases) {
        directories << base + QStringLiteral("/applications");
    }
    return directories;
}

std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumEntrySize) {
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    bool inMainGroup = false;
    QString type;
    bool hidden = false;
    DesktopEntry entry{id, {}, {}};
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // Groups before [Desktop Entry] are skipped, and the first group header after it ends
            // reading.
            if (inMainGroup) {
                break;  // only the first group matters
            }
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines with no '=', or with nothing before it, carry no key; localised keys such as
        // Name[fr] fall through as unknown.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unescaped(line.mid(equals + 1).trimmed());
        if (key == QStringLiteral("Name")) {
            entry.name = value;
        } else if (key == QStringLiteral("StartupWMClass")) {
            entry.startupWMClass = value;
        } else if (key == QStringLiteral("Type")) {
            type = value;
        } else if (key == QStringLiteral("Hidden")) {
            hidden = value == QStringLiteral("true");
        }
    }
    // Only entries of Type Application with a non-empty Name are kept, and Hidden must be exactly
    // "true" to drop one.
    if (hidden || type != QStringLiteral("Application") || entry.name.isEmpty()) {
        return std::nullopt;
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntryIndex::find(const QString& windowClass) {
    if (windowClass.isEmpty()) {
        return std::nullopt;
    }
    refreshIfChanged();
    const QString key = windowClass.toCaseFolded();
    // The StartupWMClass table is tried first, then the exact id, then the id suffix: the class
    // "Nautilus" finds the id "org.gnome.Nautilus" only through its suffix "nautilus".
    for (const QHash<QString, DesktopEntry>* table : {&byWMClass_, &byID_, &byIDSuffix_}) {
        const auto found = table->constFind(key);
        if (found != table->constEnd()) {
            return found.value();
        }
    }
    return std::nullopt;
}

void DesktopEntryIndex::refreshIfChanged() {
    const QStringList directories = applicationDirectories();
    QList<QDateTime> stamps;
    for (const QString& dir : directories) {
        stamps << QFileInfo(dir).lastModified();
    }
    // A rebuild happens on the first call and whenever the folder list or any folder's
    // modification time differs from the last build.
    if (!built_ || directories != directories_ || stamps != stamps_) {
        built_ = true;
        directories_ = directories;
        stamps_ = stamps;
        rebuild();
    }
}

void DesktopEntryIndex::rebuild() {
    byWMClass_.clear();
    byID_.clear();
    byIDSuffix_.clear();
    QSet<QString> seenIDs;
    for (const QString& dir : directories_) {
        QStringList paths;
        QDirIterator files(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (files.hasNext()) {
            paths << files.next();
        }
        // Sorting makes the winner between two entries that share a key independent of the order
        // in which the file system lists them.
        paths.sort();
        for (const QString& path : paths) {
            // The id is the path below the folder with '/' turned into '-', so
            // applications/kde/foo.desktop gives kde-foo.
            QString id = QDir(dir).relativeFilePath(path);
            id.chop(int(sizeof(".desktop")) - 1);
            id.replace(u'/', u'-');
            // An id found in a more important folder hides the same id further on.
            if (seenIDs.contains(id)) {
                continue;
            }
            // The id is marked as seen before the file is read, so a hidden or invalid entry still
            // hides the same id in later folders.
            seenIDs.insert(id);
            const std::optional<DesktopEntry> entry = readDesktopEntry(path, id);
            if (!entry) {
                continue;
            }
            // The first entry found for a key keeps it.
            if (!entry->startupWMClass.isEmpty()) {
                keepFirst(byWMClass_, entry->startupWMClass.toCaseFolded(), *entry);
            }
            keepFirst(byID_, id.toCaseFolded(), *entry);
            const qsizetype dot = id.lastIndexOf(u'.');
            // A trailing dot would give an empty suffix, so no suffix is recorded in that case.
            if (dot >= 0 && dot + 1 < id.size()) {
                keepFirst(byIDSuffix_, id.mid(dot + 1).toCaseFolded(), *entry);
            }
        }
    }
}

}  // namespace zix
