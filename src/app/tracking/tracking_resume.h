#pragma once

#include <QString>

namespace zix {

// The problems line's key while tracking that the zone tools stopped waits to go on; the
// "Reprendre le suivi" button shows with it.
inline const QString trackingPausedKey = QStringLiteral("tracking-paused");

namespace PausedTexts {
inline const QString editor = QStringLiteral("Suivi arrêté pendant le réglage des zones.");
inline const QString saved =
        QStringLiteral("Suivi arrêté : zones enregistrées. Reprenez le suivi pour les confirmer.");
inline const QString zoneTest = QStringLiteral("Suivi arrêté par le test des zones.");
}  // namespace PausedTexts

}  // namespace zix
