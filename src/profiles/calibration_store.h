#pragma once

#include "core/rect.h"
#include "profiles/dj_calibration.h"
#include "profiles/dj_software.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace zix {

// The user defaults store of the program: QSettings(kSettingsOrganization, kSettingsApplication).
inline constexpr char kSettingsOrganization[] = "ZIX RAVERER";
inline constexpr char kSettingsApplication[] = "ZIX Sidekare";

// Calibrations kept in a QSettings store, one entry of JSON bytes per calibration key.
//
// QSettings reads "/" (and, in some back ends, "\") inside a key as a group separator and
// folds repeated separators, so an application identifier such as "a//b" would land on the
// same entry as "a/b" and "x/y" would open a group. The stored key therefore percent-encodes
// "%", "/" and "\" (as %25, %2F, %5C) in every key it is given; the encoding is one-to-one and
// leaves ordinary identifiers such as "com.pioneerdj.rekordboxdj" untouched. calibrationKey()
// itself stays the plain text.
class CalibrationStore {
public:
    explicit CalibrationStore(QSettings& settings) : settings_(settings) {}

    static QString storedKey(const QString& key);

    // The bytes under a key; nothing when absent or not stored as bytes.
    std::optional<QByteArray> data(const QString& key) const;
    // Writes and flushes; false when the store could not be written.
    bool write(const QString& key, const QByteArray& bytes);
    // Removes the entry, if any, and flushes; false when the store could not be written.
    bool remove(const QString& key);
    // Whether any calibration is stored, for any software, window or deck count (the older
    // rekordbox-only entries included).
    bool holdsAnyCalibration() const;

    // The older rekordbox-only entries, read for the one-time migration.
    QVariant legacyRegions() const;
    QVariant legacyAspect() const;

private:
    QSettings& settings_;
};

struct RestoredCalibration {
    std::vector<Rect> regions;
    double aspect = 0;

    friend bool operator==(const RestoredCalibration&, const RestoredCalibration&) = default;
};

// The regions and aspect to install for a software, application and deck count: the stored
// calibration when it decodes and is valid, else (2-deck rekordbox under its own bundle
// identifier only) the older entries, which are then written under the new key. Nothing means
// the current regions stay as they are.
std::optional<RestoredCalibration> restoreCalibration(CalibrationStore& store, DJSoftware software,
                                                      const QString& applicationID, int deckCount);

// Who made a stored calibration: the DJ in the editor, or the automatic profile from the
// window's content. An automatic one is marked under a key of its own beside it, which older
// versions ignore; a calibration without the mark is the DJ's.
enum class CalibrationOrigin { drawn, automatic };

// The origin of the calibration stored for a software, application and deck count; nothing
// when none is stored.
std::optional<CalibrationOrigin> storedCalibrationOrigin(const CalibrationStore& store,
                                                         DJSoftware software,
                                                         const QString& applicationID,
                                                         int deckCount);

// Writes a calibration valid for the deck count under its key, with its origin (the editor's
// save by default). False when it is invalid, cannot be encoded or the store cannot be
// written.
bool saveCalibration(CalibrationStore& store, DJSoftware software, const QString& applicationID,
                     int deckCount, const DJCalibration& calibration,
                     CalibrationOrigin origin = CalibrationOrigin::drawn);

}  // namespace zix
