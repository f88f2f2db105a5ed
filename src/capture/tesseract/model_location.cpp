/*
 * Locates the folder of the French and English recognition models by trying candidates in order: a
 * tessdata folder beside the running program, the installed share folder reached from the
 * program's folder, then the folder fixed at build time. The first candidate that holds both model
 * files is returned with its path cleaned.
 */
#include "capture/tesseract/model_location.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace zix {

namespace {

QString programDirectory() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return QString::fromStdString(program.parent_path().string());
}

}  // namespace

bool holdsRecognitionModels(const QString& directory) {
    const QDir folder(directory);
    // The empty check matters because a QDir built from an empty path means the current directory.
    return !directory.isEmpty() && QFileInfo(folder.filePath("fra.traineddata")).isFile() &&
           QFileInfo(folder.filePath("eng.traineddata")).isFile();
}

std::optional<QString> recognitionModelDirectory() {
    QStringList candidates;
    const QString program = programDirectory();
    if (!program.isEmpty()) {
        candidates << program + "/tessdata" << program + "/../share/zix-sidekare/tessdata";
    }
    candidates << QStringLiteral(ZIX_TESSDATA_BUILD_DIR);
    for (const QString& candidate : candidates) {
        if (holdsRecognitionModels(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    return std::nullopt;
}

}  // namespace zix
