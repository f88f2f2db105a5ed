#include "signal/signal_file.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zix {

namespace {

Q_LOGGING_CATEGORY(signalLog, "zix.signal")

const QString kErrorDomain = QStringLiteral("ZIXSignal");
const QString kExportFailed = QStringLiteral("Export du modèle impossible.");

// At most maximumBytes + 1 bytes; nothing on a read error.
std::optional<QByteArray> boundedRead(QFile& file) {
    constexpr qint64 limit = AudibleSignal::maximumBytes + 1;
    QByteArray data(limit, Qt::Uninitialized);
    qint64 total = 0;
    while (total < limit) {
        const qint64 count = file.read(data.data() + total, limit - total);
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        total += count;
    }
    data.truncate(total);
    return data;
}

}  // namespace

std::optional<AudibleSignal> readSignalFile(const QString& path,
                                            const std::optional<AudibleScope>& scope, qint64 now) {
    if (path.isEmpty() || !scope) {
        return std::nullopt;
    }
    if (lowerCaseExtension(path) != QLatin1String("zixlive")) {
        return std::nullopt;
    }
    // Only regular files: opening a FIFO would block the tick until someone writes to it. The
    // file may be replaced at any moment, so the check is made on what was opened, and the
    // opening itself never waits.
    const int descriptor =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const auto data = boundedRead(file);
    file.close();
    if (!data || data->size() > AudibleSignal::maximumBytes) {
        return std::nullopt;
    }
    auto signal = AudibleSignal::decode(*data);
    if (!signal || !signal->validatedDeck(*scope, now)) {
        return std::nullopt;
    }
    return signal;
}

std::optional<AudibleSignal> readSignalFile(const QString& path,
                                            const std::optional<AudibleScope>& scope) {
    return readSignalFile(path, scope, QDateTime::currentMSecsSinceEpoch());
}

QByteArray signalTemplate(const AudibleScope& scope) {
    // QJsonObject keeps its keys sorted, which is the order the template promises.
    const QJsonObject object{
            {QLatin1String("version"), 1},
            {QLatin1String("scope"), scope.toJson()},
            {QLatin1String("audibleDeck"), QJsonValue(QJsonValue::Null)},
            {QLatin1String("observedAt"), 0},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Result<void> writeSignalTemplate(const QString& path, const AudibleScope& scope) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(signalLog) << "template not opened:" << file.errorString();
        return ErrorValue{kErrorDomain, 1, kExportFailed};
    }
    const QByteArray bytes = signalTemplate(scope);
    if (file.write(bytes) != bytes.size()) {
        qCWarning(signalLog) << "template not written:" << file.errorString();
        file.cancelWriting();
        return ErrorValue{kErrorDomain, 2, kExportFailed};
    }
    if (!file.commit()) {
        qCWarning(signalLog) << "template not saved:" << file.errorString();
        return ErrorValue{kErrorDomain, 3, kExportFailed};
    }
    return {};
}

}  // namespace zix
