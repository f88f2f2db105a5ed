/*
 * Finds the program's information file, in the build tree or the install tree, and reads its
 * preview origin from it. packagedPreviewOrigin combines the two steps and keeps the result for
 * the life of the process.
 */
#include "service/packaged_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace zix {

namespace {
// The file holds one short origin; anything larger is not ours.
constexpr qint64 maximumInfoBytes = 64 * 1024;
}  // namespace

std::optional<QString> readPreviewOrigin(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte past the limit is requested, so a read of 65537 bytes shows the file is too large
    // without reading the rest of it.
    const QByteArray bytes = file.read(maximumInfoBytes + 1);
    if (bytes.size() > maximumInfoBytes) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue origin = document.object().value(QLatin1String("ZIXPreviewOrigin"));
    if (!origin.isString()) {
        return std::nullopt;
    }
    return origin.toString();
}

QString packagedInfoPath(const QString& applicationDir) {
    const QDir dir(applicationDir);
    const QString name = QStringLiteral(ZIX_INFO_FILE_NAME);
    // The build tree is tried first, so it wins when both files exist.
    for (const QString& candidate :
         {dir.filePath(name), dir.filePath(QStringLiteral("../share/zix-sidekare/") + name)}) {
        if (QFileInfo(candidate).isFile()) {
            // cleanPath folds away the "..", so the installed path comes back without it.
            return QDir::cleanPath(candidate);
        }
    }
    return {};
}

QString packagedInfoPath() {
    return packagedInfoPath(QCoreApplication::applicationDirPath());
}

const std::optional<QString>& packagedPreviewOrigin() {
    // A function-local static is initialized once, even across threads; a missing file or a failed
    // read is also kept, and later changes to the file are not seen.
    static const std::optional<QString> origin = [] {
        const QString path = packagedInfoPath();
        return path.isEmpty() ? std::nullopt : readPreviewOrigin(path);
    }();
    return origin;
}

}  // namespace zix
