#pragma once

#include "core/catalog_track.h"
#include "core/detection.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace zix {

// The mixing applications the panel knows, in menu order.
enum class DJSoftware { rekordbox, serato, virtualdj, traktor, djay, mixxx, djuced, other };

const std::array<DJSoftware, 8>& allSoftware();  // allCases, in menu order

QString rawValue(DJSoftware software);  // stable identifier: "rekordbox", "serato", …
QString name(DJSoftware software);      // shown to the DJ: "Rekordbox", "Serato DJ Pro / Lite", …
bool allowsMaster(DJSoftware software);  // only rekordbox's MASTER indicator is read
std::optional<DJSoftware> djSoftwareFromRaw(const QString& rawValue);

// Whether a running application with this name and bundle identifier is this software.
bool accepts(DJSoftware software, const QString& applicationName, const QString& bundleID);

// The application's part of a window title, where applications put their name last:
// "Artist - Title | Mixxx" -> "Mixxx"; a title without a separator is kept whole.
QString titleApplicationPart(const QString& title);

// Whether an application is this software, recognised the way a DJ would: by its name or by
// its id (a window class, a desktop entry: "org.mixxx.Mixxx" also by its last part), letter
// case ignored. A window whose application the desktop does not name is named by its title's
// application part (the window sources do that).
bool acceptsApplication(DJSoftware software, const QString& applicationName,
                        const QString& applicationID);

// The title a software gives its window while this track plays, where the panel knows it:
// Mixxx puts the track first ("Artist - Title | Mixxx", the title alone without an artist).
std::optional<QString> windowTitleWhilePlaying(DJSoftware software, const CatalogTrack& track);

// The title the software's window shows after this published result, where the panel can
// tell: the playing track's, or the software's name alone ("Mixxx") once no deck plays,
// which only the follow mode that watches every deck knows.
std::optional<QString> expectedWindowTitle(DJSoftware software, FollowMode mode,
                                           const DetectionResult& result,
                                           const std::vector<CatalogTrack>& catalog);

// The follow menu's choices for a software and deck count, in menu order.
std::vector<FollowMode> availableFollowModes(DJSoftware software, int deckCount);

// Pins the one window the DJ chose.
struct DJWindowIdentity {
    quint32 windowID = 0;
    qint32 processID = 0;
    QString applicationID;  // bundle identifier, or "process:" + pid

    bool matches(quint32 otherWindowID, qint32 otherProcessID,
                 const QString& otherApplicationID) const {
        return windowID == otherWindowID && processID == otherProcessID &&
               applicationID == otherApplicationID;
    }
    friend bool operator==(const DJWindowIdentity&, const DJWindowIdentity&) = default;
};

}  // namespace zix
