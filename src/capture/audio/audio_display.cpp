/*
 * Names the first screen of the running Qt GUI application for the sound check, and fails with the
 * no-display error when there is none.
 */
#include "capture/audio/audio_display.h"

#include "capture/audio/audio_errors.h"

#include <QGuiApplication>
#include <QScreen>

namespace zix {

Result<AudioDisplay> firstAudioDisplay() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return noAudioDisplayError();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return noAudioDisplayError();
    return AudioDisplay{screens.first()->name()};
}

}  // namespace zix
