/*
 * Builds the ZIXAudio domain's error values: code 1 when there is no screen, code 2 when the DJ
 * application is gone.
 */
#include "capture/audio/audio_errors.h"

namespace zix {

ErrorValue noAudioDisplayError() {
    return {audioErrorDomain, 1, QStringLiteral("Aucun écran disponible.")};
}

ErrorValue audioApplicationGoneError() {
    return {audioErrorDomain, 2,
            QStringLiteral(
                    "Le logiciel choisi n’est plus ouvert. Sélectionnez sa fenêtre à nouveau.")};
}

}  // namespace zix
