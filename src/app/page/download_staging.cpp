#include "app/page/download_staging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/file.h>

namespace zix {

namespace {

constexpr QLatin1StringView lockEnding(".lock");

QString lockPath(const QString& folder) {
    return folder + lockEnding;
}

// The lock file of a folder, opened (made if missing) and locked, or nothing when another
// process holds it. The system releases the lock when the process ends, however it ends.
std::unique_ptr<QFile> takeLock(const QString& folder) {
    auto lock = std::make_unique<QFile>(lockPath(folder));
    if (!lock->open(QIODevice::ReadWrite) || ::flock(lock->handle(), LOCK_EX | LOCK_NB) != 0) {
        return nullptr;
    }
    return lock;
}

bool makePrivateRoot(const QString& root) {
    return QDir().mkpath(root) &&
           QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

DownloadStaging::DownloadStaging(const QString& root) {
    if (!makePrivateRoot(root)) {
        return;
    }
    // The lock comes first, so that a start cleaning up meanwhile never takes the new
    // folder for an abandoned one.
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::unique_ptr<QFile> lock = takeLock(folder);
    if (!lock || !QDir().mkdir(folder)) {
        return;
    }
    lock_ = std::move(lock);
    path_ = folder;
}

DownloadStaging::~DownloadStaging() {
    if (isValid()) {
        QDir(path_).removeRecursively();
        lock_->remove();
    }
}

QString DownloadStaging::filePath(const QString& name) const {
    return QDir(path_).filePath(name);
}

qint64 DownloadStaging::size() const {
    qint64 total = 0;
    QDirIterator files(path_, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

void DownloadStaging::removeAbandoned(const QString& root) {
    const QDir folder(root);
    QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // A lock without its folder is left by a start stopped in between.
    for (const QString& lockName :
         folder.entryList({QStringLiteral("*") + lockEnding}, QDir::Files | QDir::Hidden)) {
        names << lockName.chopped(lockEnding.size());
    }
    names.removeDuplicates();
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        const std::unique_ptr<QFile> lock = takeLock(path);
        if (!lock) {
            continue;  // its panel runs
        }
        QDir(path).removeRecursively();
        lock->remove();
    }
}

QString DownloadStaging::defaultRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .filePath(QStringLiteral("downloads"));
}

}  // namespace zix
