/*
 * Turns each PulseErrorCode into an ErrorValue that carries the pulse domain, the code as an
 * integer, and the French message shown to the user.
 */
#include "capture/pulse/pulse_errors.h"

namespace zix {

namespace {

// Every enumerator has a case, so the final empty string is reached only for a value outside the
// enum, such as one cast from an unknown integer.
QString describe(PulseErrorCode code) {
    switch (code) {
        case PulseErrorCode::serverUnreachable:
            return QStringLiteral("Le serveur de son (PulseAudio) est injoignable.");
        case PulseErrorCode::ownProcess:
            return QStringLiteral("ZIX Sidekare ne mesure jamais son propre son.");
        case PulseErrorCode::applicationSilent:
            return QStringLiteral(
                    "Le logiciel choisi ne joue aucun son pour l’instant. Lancez la lecture, puis "
                    "testez à nouveau.");
        case PulseErrorCode::noOutput:
            return QStringLiteral("Aucune sortie audio n’est disponible.");
        case PulseErrorCode::streamRefused:
            return QStringLiteral("Le flux de mesure audio n’a pas pu s’ouvrir.");
        case PulseErrorCode::streamEnded:
            return QStringLiteral(
                    "Le flux audio s’est arrêté : le logiciel a peut-être été fermé ou sa sortie a "
                    "changé.");
        case PulseErrorCode::serverStopped:
            return QStringLiteral(
                    "Le serveur de son (PulseAudio) s’est arrêté. Attendez qu’il redémarre, puis "
                    "testez à nouveau.");
    }
    return {};
}

}  // namespace

ErrorValue pulseError(PulseErrorCode code) {
    // The integer is the enum's underlying value, so reordering PulseErrorCode changes the numbers
    // callers receive.
    return {pulseErrorDomain, static_cast<int>(code), describe(code)};
}

}  // namespace zix
