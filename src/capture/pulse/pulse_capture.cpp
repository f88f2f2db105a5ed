/*
 * Measures sound from PulseAudio on a private threaded main loop. open connects a context, finds
 * the monitor source to record, subscribes to sink-input events for the system output, and
 * connects a record stream; each step blocks on the loop's condition while holding its lock.
 * Server callbacks run on the loop thread: onRead feeds collect, which cuts the bytes into
 * fixed-duration blocks for onBlock_, and the state callbacks report a failure once through fail.
 * Scans answering sink-input events keep the own-sound fields up to date, and while they say our
 * sound may be on the sink, collected bytes are discarded. close tears everything down under the
 * lock, then stops the loop.
 */
#include "capture/pulse/pulse_capture.h"

#include "capture/pulse/pulse_block_format.h"
#include "capture/pulse/pulse_errors.h"

#include <QLoggingCategory>

namespace zix {

Q_LOGGING_CATEGORY(pulseLog, "zix.capture.pulse")

namespace {

using namespace std::chrono_literals;

// How long blocks stay unmeasured after our own playback stream left the monitored sink:
// what it played can still be on its way through the sink and the monitor.
constexpr auto ownSoundTail = 500ms;

// The server hands monitor data over in pieces of any size, down to a few frames; levels are
// measured on blocks of this duration, so that each is a fair sample and never more than a few
// tens of milliseconds old.
constexpr pa_usec_t blockUsec = 20000;

// Search state for applicationTarget's callback. The process id is kept as decimal text because
// the server reports it as a string property. PA_INVALID_INDEX is the largest uint32, so any real
// index compares below the starting value.
struct SinkInputSearch {
    pa_threaded_mainloop* mainloop;
    QByteArray processId;
    uint32_t sinkInput = PA_INVALID_INDEX;
    uint32_t sink = PA_INVALID_INDEX;
};

// Filled by onSinkInfo. found stays false unless a sink reply arrived that names a monitor source.
struct SinkLookup {
    pa_threaded_mainloop* mainloop;
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    QByteArray monitorSource;
};

struct ServerLookup {
    pa_threaded_mainloop* mainloop;
    QByteArray defaultSink;
};

// A list reply ends with a call whose eol is nonzero and which carries no sink. Only that call
// wakes the waiting thread, so the earlier call has already filled in the index and monitor name.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* lookup = static_cast<SinkLookup*>(userdata);
    if (eol != 0) {
        pa_threaded_mainloop_signal(lookup->mainloop, 0);
        return;
    }
    // A sink without a monitor source leaves found false, and the caller then reports noOutput.
    lookup->found = info->monitor_source_name != nullptr;
    lookup->index = info->index;
    if (lookup->found)
        lookup->monitorSource = info->monitor_source_name;
}

}  // namespace

PulseCapture::PulseCapture(AudioSource::BlockHandler onBlock, AudioSource::FailureHandler onFailure)
    : onBlock_(std::move(onBlock)), onFailure_(std::move(onFailure)) {}

// Closing here stops the loop thread before the handlers and buffers it uses are destroyed.
PulseCapture::~PulseCapture() {
    close();
}

Result<void> PulseCapture::open(std::optional<qint64> processId, qint64 ownProcessId) {
    ownProcessId_ = ownProcessId;
    // These refusals return before any loop exists: ownProcess for our own id, applicationSilent
    // for an id of 0 or less.
    if (processId && *processId == ownProcessId)
        return pulseError(PulseErrorCode::ownProcess);
    if (processId && *processId <= 0)
        return pulseError(PulseErrorCode::applicationSilent);

    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr)
        return pulseError(PulseErrorCode::serverUnreachable);
    pa_threaded_mainloop_set_name(mainloop_, "zix-pulse");
    // A loop that was created but never started is still freed by close.
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        close();
        return pulseError(PulseErrorCode::serverUnreachable);
    }

    // Everything that talks to the server runs under this one lock. The waits in connectContext,
    // waitFor and connectStream release it while sleeping, which lets the loop thread deliver
    // replies.
    pa_threaded_mainloop_lock(mainloop_);
    Result<void> result = [&]() -> Result<void> {
        if (Result<void> connected = connectContext(); !connected)
            return connected;
        Result<Target> target = processId ? applicationTarget(*processId) : systemTarget();
        if (!target)
            return target.error();
        // Own-sound watching applies only to the system output. An application target is recorded
        // from its own sink input, so our alert is not mixed into it.
        if (!processId) {
            monitoredSink_ = target.value().sink;
            if (Result<void> watching = watchOwnSound(); !watching)
                return watching;
        }
        return connectStream(target.value());
    }();
    // running_ is set while the lock is still held, so fail ignores state changes seen during
    // opening and reports only failures of an established capture.
    running_ = result.ok();
    pa_threaded_mainloop_unlock(mainloop_);
    // close takes the lock itself and then stops the loop thread, so it must run after the unlock.
    if (!result)
        close();
    return result;
}

void PulseCapture::close() {
    if (mainloop_ == nullptr)
        return;
    pa_threaded_mainloop_lock(mainloop_);
    // closing_ is set first, under the lock, so collect and onSinkInputEvent ignore anything the
    // loop delivers before the callbacks are detached.
    closing_ = true;
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(mainloop_);
    // Stopping joins the loop thread, so the lock is released first.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    // A null mainloop_ makes a later close, including the destructor's, return at once.
    mainloop_ = nullptr;
}

Result<void> PulseCapture::connectContext() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "ZIX Sidekare");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "raverer.zix.sidekare");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), "ZIX Sidekare",
                                            properties);
    pa_proplist_free(properties);
    if (context_ == nullptr)
        return pulseError(PulseErrorCode::serverUnreachable);
    // onContextState signals the loop on every state change, which wakes the wait below. It is
    // installed before connecting, so no transition is missed.
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        qCWarning(pulseLog) << "connect:" << pa_strerror(pa_context_errno(context_));
        return pulseError(PulseErrorCode::serverUnreachable);
    }
    // Each wakeup re-reads the state. READY succeeds, a failed or terminated context gives
    // serverUnreachable, and the connecting states keep waiting.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            return {};
        if (!PA_CONTEXT_IS_GOOD(state)) {
            qCWarning(pulseLog) << "connect:" << pa_strerror(pa_context_errno(context_));
            return pulseError(PulseErrorCode::serverUnreachable);
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
}

// Blocks under the loop lock until the operation leaves RUNNING. It returns true only when the
// operation ended as DONE, and false when it was cancelled or could not be requested. A non-null
// operation is always unreferenced before returning.
bool PulseCapture::waitFor(pa_operation* operation) {
    if (operation == nullptr)
        return false;
    // Some operations have no reply callback of their own to wake us.
    pa_operation_set_state_callback(
            operation,
            [](pa_operation*, void* mainloop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
            },
            mainloop_);
    // The loop absorbs wakeups that are not this operation's end, such as a reply callback's
    // signal that arrives before the state change.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(mainloop_);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// Lists every sink input and keeps the lowest-index one owned by the process, then looks up its
// sink's monitor source. Example: process 4321 with sink input 17 on sink 2 and sink input 9 on
// sink 5 yields sink input 9 on sink 5.
Result<PulseCapture::Target> PulseCapture::applicationTarget(qint64 processId) {
    SinkInputSearch search{mainloop_, QByteArray::number(processId)};
    auto onSinkInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
        auto* search = static_cast<SinkInputSearch*>(userdata);
        if (eol != 0) {
            pa_threaded_mainloop_signal(search->mainloop, 0);
            return;
        }
        const char* owner = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        // Sink inputs with no sink are skipped. Keeping only a lower index picks the lowest one
        // whatever order the replies arrive in.
        if (owner != nullptr && search->processId == owner && info->sink != PA_INVALID_INDEX &&
            info->index < search->sinkInput) {
            search->sinkInput = info->index;
            search->sink = info->sink;
        }
    };
    if (!waitFor(pa_context_get_sink_input_info_list(context_, onSinkInput, &search)))
        return pulseError(PulseErrorCode::serverUnreachable);
    // The list request itself succeeded, so an unset index means the process has no playback
    // stream right now.
    if (search.sinkInput == PA_INVALID_INDEX)
        return pulseError(PulseErrorCode::applicationSilent);

    SinkLookup sink{mainloop_, false, PA_INVALID_INDEX, {}};
    if (!waitFor(pa_context_get_sink_info_by_index(context_, search.sink, onSinkInfo, &sink)) ||
        !sink.found)
        return pulseError(PulseErrorCode::noOutput);
    return Target{sink.monitorSource, sink.index, search.sinkInput};
}

// Asks for the default sink's name, then for that sink's monitor source. No sink input is set, so
// the stream records the whole mix of the sink.
Result<PulseCapture::Target> PulseCapture::systemTarget() {
    ServerLookup server{mainloop_, {}};
    auto onServerInfo = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* lookup = static_cast<ServerLookup*>(userdata);
        if (info != nullptr && info->default_sink_name != nullptr)
            lookup->defaultSink = info->default_sink_name;
        // Server info has a single reply, so this callback wakes the waiter itself.
        pa_threaded_mainloop_signal(lookup->mainloop, 0);
    };
    if (!waitFor(pa_context_get_server_info(context_, onServerInfo, &server)))
        return pulseError(PulseErrorCode::serverUnreachable);
    if (server.defaultSink.isEmpty())
        return pulseError(PulseErrorCode::noOutput);

    SinkLookup sink{mainloop_, false, PA_INVALID_INDEX, {}};
    if (!waitFor(pa_context_get_sink_info_by_name(context_, server.defaultSink.constData(),
                                                  onSinkInfo, &sink)) ||
        !sink.found)
        return pulseError(PulseErrorCode::noOutput);
    return Target{sink.monitorSource, sink.index, PA_INVALID_INDEX};
}

// The subscribe callback is set before subscribing, so no event is missed. The first scan is
// awaited here, and it sets ownSoundPlaying_ if one of our streams was already playing when
// monitoring began.
Result<void> PulseCapture::watchOwnSound() {
    pa_context_set_subscribe_callback(context_, onSinkInputEvent, this);
    if (!waitFor(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr,
                                      nullptr)) ||
        !waitFor(scanOwnSound(false)))
        return pulseError(PulseErrorCode::serverUnreachable);
    return {};
}

Result<void> PulseCapture::connectStream(const Target& target) {
    // The server may grant another spec than this request. The granted one is read back after
    // READY and used for the block size and the block description.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new(context_, "Mesure du niveau sonore", &spec, &map);
    if (stream_ == nullptr)
        return pulseError(PulseErrorCode::streamRefused);
    // For an application, the record stream is tied to its sink input, so only that stream is
    // taken from the sink's monitor.
    if (target.sinkInput != PA_INVALID_INDEX &&
        pa_stream_set_monitor_stream(stream_, target.sinkInput) < 0)
        return pulseError(PulseErrorCode::streamRefused);
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_read_callback(stream_, onRead, this);

    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    // fragsize asks for fragments of one block; the fields set to -1 are left to the server.
    // Example: 20 ms of float stereo at 44,100 Hz is 882 frames of 8 bytes, 7056 bytes.
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(blockUsec, &spec));
    // A monitor that moved to another sink would measure another sound: let it die instead.
    const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, target.monitorSource.constData(), &attributes, flags) < 0)
        return pulseError(PulseErrorCode::streamRefused);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            qCWarning(pulseLog) << "record:" << pa_strerror(pa_context_errno(context_));
            return pulseError(target.sinkInput != PA_INVALID_INDEX
                                      ? PulseErrorCode::applicationSilent
                                      : PulseErrorCode::streamRefused);
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
    grantedSpec_ = *pa_stream_get_sample_spec(stream_);
    // Example: if the server grants s16 stereo at 48,000 Hz, a block is 960 frames of 4 bytes,
    // 3840 bytes.
    blockBytes_ = pa_usec_to_bytes(blockUsec, &grantedSpec_);
    // Room for two blocks covers a whole block plus the usual carry-over without reallocating in
    // collect.
    pending_.reserve(static_cast<qsizetype>(2 * blockBytes_));
    return {};
}

// Starts a sink-input list and queues whether a new-stream event asked for it; newStreamScans_
// counts the queued ones still unanswered. Each reply marks ownSoundScratch_ when an uncorked
// stream of this process sits on the monitored sink, and the final call commits that mark to
// ownSoundPlaying_.
pa_operation* PulseCapture::scanOwnSound(bool forNewStream) {
    auto onSinkInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
        auto* self = static_cast<PulseCapture*>(userdata);
        if (eol == 0) {
            const char* owner = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            if (owner != nullptr && QByteArray(owner) == QByteArray::number(self->ownProcessId_) &&
                info->sink == self->monitoredSink_ && info->corked == 0)
                self->ownSoundScratch_ = true;
            return;
        }
        // Replies come in the order of the requests, so the scratch belongs to this scan.
        if (self->ownSoundPlaying_ && !self->ownSoundScratch_)
            self->ownSoundHeldUntil_ = std::chrono::steady_clock::now() + ownSoundTail;
        self->ownSoundPlaying_ = self->ownSoundScratch_;
        self->ownSoundScratch_ = false;
        // Example: a new event then a change event queue true, false and set the count to 1. The
        // first answer pops true and drops the count to 0, and the second pops false.
        if (!self->pendingScans_.empty()) {
            if (self->pendingScans_.front())
                --self->newStreamScans_;
            self->pendingScans_.pop_front();
        }
        // This signal is what wakes watchOwnSound's waitFor for the first scan.
        pa_threaded_mainloop_signal(self->mainloop_, 0);
    };
    pa_operation* scan = pa_context_get_sink_input_info_list(context_, onSinkInput, this);
    // A request that could not be made is not queued, so newStreamScans_ never waits on a reply
    // that will not come.
    if (scan != nullptr) {
        pendingScans_.push_back(forNewStream);
        if (forNewStream)
            ++newStreamScans_;
    }
    return scan;
}

// Three things hold measuring back: our stream is playing now, a new stream's owner is not yet
// known, or the tail after ours stopped is still running. ownSoundHeldUntil_ starts at the clock's
// epoch, so the tail has no effect until it is first set.
bool PulseCapture::ownSoundAudible() const {
    return ownSoundPlaying_ || newStreamScans_ > 0 ||
           std::chrono::steady_clock::now() < ownSoundHeldUntil_;
}

// Every sink-input event, whether new, changed or removed, triggers a full rescan. Nothing waits
// on it, so the operation is released at once and its reply updates the state later on the loop
// thread.
void PulseCapture::onSinkInputEvent(pa_context*, pa_subscription_event_type_t type, uint32_t,
                                    void* userdata) {
    auto* self = static_cast<PulseCapture*>(userdata);
    if (self->closing_)
        return;
    // Until we know whose new stream this is, it may be ours.
    const bool newStream = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW;
    if (pa_operation* scan = self->scanOwnSound(newStream))
        pa_operation_unref(scan);
}

// Signals first, so a thread waiting in connectContext or waitFor wakes on every change; fail
// itself does nothing before open succeeds.
void PulseCapture::onContextState(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseCapture*>(userdata);
    pa_threaded_mainloop_signal(self->mainloop_, 0);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        self->fail("context");
}

// Wakes connectStream's wait on each change. A failed or terminated stream is reported through
// fail only once the capture is running.
void PulseCapture::onStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseCapture*>(userdata);
    pa_threaded_mainloop_signal(self->mainloop_, 0);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->fail("stream");
}

// Drains everything readable in one call. peek hands out one fragment at a time, and each fragment
// is dropped after collect has copied it. A readable size of -1 ends the loop without reporting a
// failure.
void PulseCapture::onRead(pa_stream* stream, size_t, void* userdata) {
    auto* self = static_cast<PulseCapture*>(userdata);
    for (;;) {
        const size_t readable = pa_stream_readable_size(stream);
        if (readable == 0 || readable == static_cast<size_t>(-1))
            return;
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            self->fail("peek");
            return;
        }
        // Zero bytes means the buffer is empty, and drop must not be called then.
        if (bytes == 0)
            return;
        // No data with a size is a hole in the recording: nothing to measure.
        if (data != nullptr)
            self->collect(static_cast<const char*>(data), bytes);
        pa_stream_drop(stream);
    }
}

// Appends the piece to pending_ and hands out every whole block; any remainder waits for the next
// piece. Example: with 7056-byte blocks, pieces of 5000 then 3000 bytes give one block after the
// second piece and leave 944 bytes.
void PulseCapture::collect(const char* data, size_t bytes) {
    if (closing_ || failed_ || ownSoundAudible() || blockBytes_ == 0) {
        // Discarded sound also clears the carry-over, so a block never joins sound from before and
        // after a held period.
        pending_.clear();
        return;
    }
    pending_.append(data, static_cast<qsizetype>(bytes));
    const auto blockBytes = static_cast<qsizetype>(blockBytes_);
    while (pending_.size() >= blockBytes) {
        if (onBlock_)
            onBlock_(pulseBlock(grantedSpec_, pending_.left(blockBytes)));
        pending_.remove(0, blockBytes);
    }
}

// Reports at most once, and only for a running capture that is not closing. open's own failures
// are returned to its caller instead.
void PulseCapture::fail(const char* what) {
    if (!running_ || closing_ || failed_)
        return;
    failed_ = true;
    qCWarning(pulseLog) << "capture ended:" << what
                        << pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN);
    // With the server gone the context fails first; the stream's failure follows it.
    const bool serverGone = context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    // serverStopped when the context itself has failed, streamEnded when only the stream did.
    if (onFailure_)
        onFailure_(pulseError(serverGone ? PulseErrorCode::serverStopped
                                         : PulseErrorCode::streamEnded));
}

}  // namespace zix
