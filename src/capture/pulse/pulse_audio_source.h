#pragma once

#include "capture/audio/audio_monitor.h"
#include "capture/audio/audio_source.h"

#include <QFuture>

#include <memory>
#include <vector>

namespace zix {

class PulseCapture;

// The sound check's source on PulseAudio (and pipewire-pulse): one application's playback
// streams or the default sink's monitor, as 32-bit float little-endian (or whatever the
// server grants) at 44,100 Hz, 2 channels. Connecting runs off the calling thread.
class PulseAudioSource : public AudioSource {
public:
    PulseAudioSource();
    ~PulseAudioSource() override;

    QCoro::Task<Result<void>> start(std::optional<qint64> processId, AudioDisplay display,
                                    BlockHandler onBlock, FailureHandler onFailure) override;
    QCoro::Task<> stop() override;

private:
    std::shared_ptr<PulseCapture> capture_;
    QFuture<Result<void>> opening_;
    std::vector<std::weak_ptr<PulseCapture>> opened_;  // every capture not yet closed
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The monitor the panel uses.
std::unique_ptr<AudioMonitor> makePulseAudioMonitor();

}  // namespace zix
