#pragma once

#include <QString>

#include <memory>

class QFile;

namespace zix {

// The folder where the page's downloads wait for the DJ's choice: one per running panel,
// under a root in the user's cache, each beside a lock file the panel holds locked while it
// runs. A panel ended by a signal or a crash cannot remove its own: the system lets go of
// its lock, and the next start removes every folder whose lock is free, never one of a
// panel still running.
class DownloadStaging {
public:
    // Creates a new folder under `root` (made private to the user).
    explicit DownloadStaging(const QString& root);
    ~DownloadStaging();
    DownloadStaging(const DownloadStaging&) = delete;
    DownloadStaging& operator=(const DownloadStaging&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    QString filePath(const QString& name) const;
    // Everything the folder holds now, in bytes.
    qint64 size() const;

    // Removes the folders under `root` left by panels no longer running.
    static void removeAbandoned(const QString& root);
    // The root in the user's cache.
    static QString defaultRoot();

private:
    std::unique_ptr<QFile> lock_;
    QString path_;
};

}  // namespace zix
