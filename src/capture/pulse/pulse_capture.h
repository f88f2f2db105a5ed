#pragma once

#include "capture/audio/audio_source.h"
#include "service/error_value.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <deque>
#include <optional>

namespace zix {

// One PulseAudio capture: its own threaded main loop, a context and one recording stream on
// a monitor source. Blocks and the failure are handed over from the loop's thread.
//
// One application: its playback streams (sink-inputs) are found by the process id the
// client announced (application.process.id); the one with the lowest index is monitored on
// its own with a monitor stream on its sink's monitor source, so no other sound is mixed in.
// An application with several playback streams is therefore measured on its oldest one.
//
// System output: the default sink's monitor source, which mixes every playback stream of
// that sink. PulseAudio cannot leave one client out of a monitor, so "excluding our own
// process" means: while one of our own playback streams (the request alert) is playing on
// that sink, and for a short while after it, blocks are dropped rather than measured.
class PulseCapture {
public:
    PulseCapture(AudioSource::BlockHandler onBlock, AudioSource::FailureHandler onFailure);
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Blocking; call once, from any thread but the loop's own.
    Result<void> open(std::optional<qint64> processId, qint64 ownProcessId);
    // Blocking and idempotent; no handler is called once it returns.
    void close();

private:
    struct Target {
        QByteArray monitorSource;
        uint32_t sink = PA_INVALID_INDEX;
        uint32_t sinkInput = PA_INVALID_INDEX;  // none for the system output
    };

    Result<void> connectContext();
    Result<Target> applicationTarget(qint64 processId);
    Result<Target> systemTarget();
    std::optional<QByteArray> monitorSourceOf(uint32_t sink);
    Result<void> connectStream(const Target& target);
    Result<void> watchOwnSound();
    bool waitFor(pa_operation* operation);

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    void collect(const char* data, size_t bytes);
    static void onSinkInputEvent(pa_context* context, pa_subscription_event_type_t type,
                                 uint32_t index, void* self);
    pa_operation* scanOwnSound(bool forNewStream);
    bool ownSoundAudible() const;
    void fail(const char* what);

    AudioSource::BlockHandler onBlock_;
    AudioSource::FailureHandler onFailure_;
    qint64 ownProcessId_ = 0;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_sample_spec grantedSpec_{};
    size_t blockBytes_ = 0;  // one block's worth of whole frames
    QByteArray pending_;     // samples read but not yet a whole block (loop thread)
    uint32_t monitoredSink_ = PA_INVALID_INDEX;
    // Loop thread (or under the loop's lock):
    bool running_ = false;
    bool closing_ = false;
    bool failed_ = false;
    bool ownSoundPlaying_ = false;
    bool ownSoundScratch_ = false;   // the scan being answered
    std::deque<bool> pendingScans_;  // per scan asked for: whether a new stream caused it
    int newStreamScans_ = 0;         // how many of them did
    std::chrono::steady_clock::time_point ownSoundHeldUntil_;
};

}  // namespace zix
