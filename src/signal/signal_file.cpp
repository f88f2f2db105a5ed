/*
 * Loads the chosen signal file from disk and checks it, and writes the scope template that an
 * adapter copies. readSignalFile refuses a wrong name, a missing scope, and a file that is not
 * regular or is too large; it then decodes and validates at `now`. The two-argument form only
 * supplies the wall clock. writeSignalTemplate writes signalTemplate's bytes through QSaveFile, so
 * the target is replaced only on commit.
 */
#include "signal/signal_file.h"

#include "service/regular_file.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

namespace zix {

namespace {

Q_LOGGING_CATEGORY(signalLog, "zix.signal")

const QString kErrorDomain = QStringLiteral("ZIXSignal");
const QString kExportFailed = QStringLiteral("Export du modèle impossible.");

}  // namespace

std::optional<AudibleSignal> readSignalFile(const QString& path,
                                            const std::optional<AudibleScope>& scope, qint64 now) {
    if (path.isEmpty() || !scope) {
        return std::nullopt;
    }
    if (lowerCaseExtension(path) != QLatin1String("zixlive")) {
        return std::nullopt;
    }
    // One byte over the limit, so an oversized or growing file is refused without loading
    // it whole. Only regular files: a FIFO would block the tick until someone writes to it.
    const auto read = readRegularFile(path, AudibleSignal::maximumBytes + 1);
    // Any outcome other than file content gives nothing. A size above maximumBytes means the file
    // held at least one byte too many.
    const auto* content = std::get_if<RegularFileContent>(&read);
    if (!content || content->bytes.size() > AudibleSignal::maximumBytes) {
        return std::nullopt;
    }
    auto signal = AudibleSignal::decode(content->bytes);
    // The whole signal is returned, not just the deck, but only after validatedDeck has accepted
    // it.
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
    // observedAt 0 is far more than 6000 ms old at any current time, so the exported template is
    // never accepted as a live signal until it is filled in.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Result<void> writeSignalTemplate(const QString& path, const AudibleScope& scope) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(signalLog) << "template not opened:" << file.errorString();
        // Codes 1, 2 and 3 tell the open, write and commit steps apart. The DJ sees the same text
        // each time, and the detail goes only to the log.
        return ErrorValue{kErrorDomain, 1, kExportFailed};
    }
    const QByteArray bytes = signalTemplate(scope);
    if (file.write(bytes) != bytes.size()) {
        qCWarning(signalLog) << "template not written:" << file.errorString();
        // Nothing is committed, so an existing file at path stays as it was.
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
