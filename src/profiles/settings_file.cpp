#include "profiles/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

namespace zix {

namespace {

Q_LOGGING_CATEGORY(settingsFileLog, "zix.profiles.settings")

// The entries a text settings file names: "section/key" for every "key=value" line, with
// the section of the "[section]" line above it. Comments and blank lines name nothing.
QSet<QByteArray> namedEntries(const QByteArray& bytes) {
    QSet<QByteArray> entries;
    QByteArray section;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            section = line.mid(1, line.indexOf(']') - 1);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) {
            entries.insert(section + '/' + line.left(equals).trimmed());
        }
    }
    return entries;
}

}  // namespace

bool settingsFileDamaged(const QSettings& settings) {
    if (settings.format() != QSettings::NativeFormat && settings.format() != QSettings::IniFormat) {
        return settings.status() == QSettings::FormatError;
    }
    if (settings.status() == QSettings::FormatError) {
        return true;
    }
    QFile file(settings.fileName());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0')) {
        return true;
    }
    // QSettings folds the same key written twice into one entry, as the set does.
    return namedEntries(bytes).size() > settings.allKeys().size();
}

SettingsFileCheck keepDamagedSettingsFile(const QSettings& settings, const QDateTime& now) {
    SettingsFileCheck check;
    check.damaged = settingsFileDamaged(settings);
    if (!check.damaged) {
        return check;
    }
    const QString base = settings.fileName() + QStringLiteral(".damaged-") +
                         now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = base;
    for (int attempt = 2; QFileInfo::exists(copy) && attempt < 100; ++attempt) {
        copy = base + QLatin1Char('-') + QString::number(attempt);
    }
    if (QFile::copy(settings.fileName(), copy)) {
        check.keptCopy = copy;
    } else {
        qCWarning(settingsFileLog) << "damaged settings file not copied to" << copy;
    }
    return check;
}

}  // namespace zix
