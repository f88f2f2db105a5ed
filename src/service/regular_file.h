#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace zix {

// Why a file chosen by the DJ was not read.
enum class FileReadFailure {
    cannotOpen,  // missing, unreadable, or a device that refuses a non-blocking open
    notRegular,  // a FIFO, socket, device or folder: reading one could block the main thread
    readError,
};

struct RegularFileContent {
    // What the file system reported for the open file, before reading.
    qint64 reportedSize = 0;
    // At most the requested number of bytes.
    QByteArray bytes;
};

// Reads at most `limit` bytes of the regular file at `path`. The file is opened without
// blocking and checked on the open descriptor, so a FIFO swapped in after any earlier check
// is refused instead of freezing the caller.
std::variant<RegularFileContent, FileReadFailure> readRegularFile(const QString& path,
                                                                  qint64 limit);

}  // namespace zix
