/*
 * Reads a DJ-chosen file with POSIX calls so that the type check and the read use the same open
 * descriptor. The descriptor is opened without blocking and checked with fstat, and only a regular
 * file is read, up to the caller's limit, into a buffer that is then cut to the bytes actually
 * read.
 */
#include "service/regular_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace zix {

namespace {

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // A failed open stores a negative value, which is not closed.
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

std::variant<RegularFileContent, FileReadFailure> readRegularFile(const QString& path,
                                                                  qint64 limit) {
    const QByteArray encoded = QFile::encodeName(path);
    // O_NONBLOCK makes opening a FIFO without writer return at once; it changes nothing for
    // a regular file.
    const Descriptor file(
            ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return FileReadFailure::cannotOpen;
    }
    // fstat on the descriptor rather than stat on the path, so a file swapped in after the open
    // cannot pass this check.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return FileReadFailure::readError;
    }
    if (!S_ISREG(status.st_mode)) {
        return FileReadFailure::notRegular;
    }
    RegularFileContent content;
    content.reportedSize = status.st_size;
    // The buffer is sized to `limit` up front and cut to the bytes actually read at the end.
    content.bytes.resize(limit);
    qint64 total = 0;
    while (total < limit) {
        const ssize_t count = ::read(file.get(), content.bytes.data() + total,
                                     static_cast<size_t>(limit - total));
        if (count < 0) {
            // A read interrupted by a signal is retried; any other error ends the read with a
            // failure.
            if (errno == EINTR) {
                continue;
            }
            return FileReadFailure::readError;
        }
        // Zero bytes means end of file; a file longer than `limit` instead leaves the loop with
        // total equal to `limit`.
        if (count == 0) {
            break;
        }
        total += count;
    }
    content.bytes.truncate(total);
    return content;
}

}  // namespace zix
