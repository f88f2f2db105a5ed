#pragma once

#include "service/error_value.h"
#include "service/pairing.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace zix {

inline const QString pairingErrorDomain = QStringLiteral("Zadoze");
enum PairingErrorCode : int {
    pairingFileTooLarge = 1,
    pairingContentRefused = 2,
};
// Pairing files of this size or more are refused.
constexpr qint64 pairingFileLimit = 20000;

// The detection status line after any refused pairing file; the DJ never sees the
// error value's own description.
inline const QString invalidPairingText = QStringLiteral(
        "Fichier invalide ou expiré. Préparez l’association depuis votre espace DJ.");

// Reads and validates the pairing file at `path`: size, strict JSON members, version 1,
// token, event address, and an expiry strictly later than `now`. Failures carry the
// domain "Zadoze", code 1 for a file too large and 2 for anything else.
Result<Pairing> readPairingFile(const QString& path, const QDateTime& now);

// The same checks on the file's bytes once its size has passed.
Result<Pairing> decodePairing(const QByteArray& bytes, const QDateTime& now);

}  // namespace zix
