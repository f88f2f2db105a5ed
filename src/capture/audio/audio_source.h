#pragma once

#include "capture/audio/audio_block.h"
#include "capture/audio/audio_display.h"
#include "service/error_value.h"

#include <QString>
#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zix {

// Where the sound check's blocks come from: one application's sound, or the whole system
// output, never our own process's sound.
class AudioSource {
public:
    // Called from the source's own thread, in order of arrival.
    using BlockHandler = std::function<void(AudioBlock)>;
    // Called at most once per capture, from the source's own thread, when the capture dies
    // by itself (the application quit, the server went away).
    using FailureHandler = std::function<void(ErrorValue)>;

    virtual ~AudioSource() = default;

    // Ends any running capture, then opens one: the application with this process id, or
    // the system output when there is none. `display` names the screen the panel captures
    // on; sources without per-display audio ignore it.
    virtual QCoro::Task<Result<void>> start(std::optional<qint64> processId, AudioDisplay display,
                                            BlockHandler onBlock, FailureHandler onFailure) = 0;

    // Ends the running capture, if any. Once it completes no handler is called any more.
    virtual QCoro::Task<> stop() = 0;
};

}  // namespace zix
