/*
 * Stores DJ calibrations as JSON bytes in QSettings under escaped keys, with a separate mark for
 * those made automatically. restoreCalibration reads the current key first. For one software,
 * application and two decks, it then falls back to older list-valued entries and copies them under
 * the current key. saveCalibration writes the origin mark before the calibration, so a failed
 * write never leaves a drawn calibration marked automatic.
 */
#include "profiles/calibration_store.h"

#include <QLoggingCategory>
#include <QMetaType>
#include <QStringList>

#include <algorithm>

namespace zix {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "zix.profiles.settings")

const QString kLegacyRegionsKey = QStringLiteral("rekordboxRegions");
const QString kLegacyAspectKey = QStringLiteral("rekordboxAspect");
const QString kLegacyApplicationID = QStringLiteral("com.pioneerdj.rekordboxdj");
constexpr int kLegacyDeckCount = 2;

// Only numeric types pass: a numeric string inside the older regions rejects the whole list,
// unlike the aspect.
bool isNumber(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// The older regions must be, as a whole, a list of lists of numbers.
std::optional<std::vector<std::vector<double>>> legacyRectangles(const QVariant& value) {
    // One malformed entry rejects the whole value, so no partial calibration is built. An empty
    // list passes here and is left to valid().
    if (value.metaType().id() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    std::vector<std::vector<double>> rectangles;
    for (const QVariant& entry : value.toList()) {
        if (entry.metaType().id() != QMetaType::QVariantList) {
            return std::nullopt;
        }
        std::vector<double> numbers;
        for (const QVariant& item : entry.toList()) {
            if (!isNumber(item)) {
                return std::nullopt;
            }
            numbers.push_back(item.toDouble());
        }
        rectangles.push_back(std::move(numbers));
    }
    return rectangles;
}

// A missing or non-numeric aspect reads as 0. Text files keep numbers as text, so a
// numeric string counts.
double legacyAspectValue(const QVariant& value) {
    // An invalid QVariant gives 0, and a text value of "1.5" gives 1.5.
    return value.toDouble();
}

RestoredCalibration restored(const DJCalibration& calibration) {
    return RestoredCalibration{calibration.regions(), calibration.aspect};
}

}  // namespace

// Escaping '%' keeps the mapping one-to-one: "a/b" becomes "a%2Fb", while a literal "a%2Fb"
// becomes "a%252Fb". Slashes and backslashes would otherwise act as QSettings group separators.
QString CalibrationStore::storedKey(const QString& key) {
    QString stored;
    stored.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('%')) {
            stored += QLatin1String("%25");
        } else if (c == QLatin1Char('/')) {
            stored += QLatin1String("%2F");
        } else if (c == QLatin1Char('\\')) {
            stored += QLatin1String("%5C");
        } else {
            stored += c;
        }
    }
    return stored;
}

// Origin keys ("zix.dj.calibration-origin.…") differ from the prefix at the character after
// "calibration", so they never count here.
bool CalibrationStore::holdsAnyCalibration() const {
    const QString prefix = QStringLiteral("zix.dj.calibration.");
    const QStringList keys = settings_.allKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
        return key.startsWith(prefix) || key == kLegacyRegionsKey;
    });
}

// An absent key counts as removed, without a sync. Only an AccessError after the sync reports
// failure.
bool CalibrationStore::remove(const QString& key) {
    if (!settings_.contains(storedKey(key))) {
        return true;
    }
    settings_.remove(storedKey(key));
    settings_.sync();
    return settings_.status() != QSettings::AccessError;
}

// Any stored value that is not a byte array reads as absent.
std::optional<QByteArray> CalibrationStore::data(const QString& key) const {
    const QVariant value = settings_.value(storedKey(key));
    if (value.metaType().id() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

bool CalibrationStore::write(const QString& key, const QByteArray& bytes) {
    settings_.setValue(storedKey(key), bytes);
    settings_.sync();
    // A FormatError stays from loading a damaged file even though the write went through.
    if (settings_.status() == QSettings::AccessError) {
        qCWarning(settingsLog) << "calibration not saved to" << settings_.fileName() << "status"
                               << settings_.status();
        return false;
    }
    return true;
}

QVariant CalibrationStore::legacyRegions() const {
    return settings_.value(kLegacyRegionsKey);
}

QVariant CalibrationStore::legacyAspect() const {
    return settings_.value(kLegacyAspectKey);
}

// A stored calibration that does not parse, or is invalid for this deck count, falls through to
// the older entries.
std::optional<RestoredCalibration> restoreCalibration(CalibrationStore& store, DJSoftware software,
                                                      const QString& applicationID, int deckCount) {
    const QString key = calibrationKey(software, applicationID, deckCount);
    if (const auto bytes = store.data(key)) {
        const auto calibration = DJCalibration::fromJson(*bytes);
        if (calibration && calibration->valid(deckCount)) {
            return restored(*calibration);
        }
    }

    if (software != DJSoftware::rekordbox || deckCount != kLegacyDeckCount ||
        applicationID != kLegacyApplicationID) {
        return std::nullopt;
    }
    auto rectangles = legacyRectangles(store.legacyRegions());
    if (!rectangles) {
        return std::nullopt;
    }
    const DJCalibration legacy{std::move(*rectangles), legacyAspectValue(store.legacyAspect())};
    if (!legacy.valid(kLegacyDeckCount)) {
        return std::nullopt;
    }
    // The older entries stay; once the new key holds the calibration they are not read again.
    if (const auto bytes = legacy.toJson()) {
        store.write(key, *bytes);
    }
    return restored(legacy);
}

namespace {

// Beside "zix.dj.calibration.v6.…", outside its prefix: never taken for a calibration.
QString originKey(DJSoftware software, const QString& applicationID, int deckCount) {
    return QStringLiteral("zix.dj.calibration-origin.v6.") + rawValue(software) + QLatin1Char('.') +
           applicationID + QLatin1Char('.') + QString::number(deckCount);
}

const QByteArray automaticOrigin = QByteArrayLiteral("automatic");

}  // namespace

std::optional<CalibrationOrigin> storedCalibrationOrigin(const CalibrationStore& store,
                                                         DJSoftware software,
                                                         const QString& applicationID,
                                                         int deckCount) {
    // Without calibration bytes there is no origin. Any mark other than the exact "automatic"
    // bytes, including none, reads as drawn.
    if (!store.data(calibrationKey(software, applicationID, deckCount))) {
        return std::nullopt;
    }
    return store.data(originKey(software, applicationID, deckCount)) == automaticOrigin
                   ? CalibrationOrigin::automatic
                   : CalibrationOrigin::drawn;
}

bool saveCalibration(CalibrationStore& store, DJSoftware software, const QString& applicationID,
                     int deckCount, const DJCalibration& calibration, CalibrationOrigin origin) {
    // An invalid or unconvertible calibration returns false before anything is written, leaving
    // both keys as they were.
    if (!calibration.valid(deckCount)) {
        return false;
    }
    const auto bytes = calibration.toJson();
    if (!bytes) {
        return false;
    }
    // The origin first: should the calibration's write fail, a DJ's calibration is never
    // left marked automatic (an automatic one is written only where none or another
    // automatic one stands). The DJ's own carry no mark.
    const QString mark = originKey(software, applicationID, deckCount);
    const bool marked = origin == CalibrationOrigin::automatic ? store.write(mark, automaticOrigin)
                                                               : store.remove(mark);
    // If the mark fails, the calibration is not written at all.
    return marked && store.write(calibrationKey(software, applicationID, deckCount), *bytes);
}

}  // namespace zix
