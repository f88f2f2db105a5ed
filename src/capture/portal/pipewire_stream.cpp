/*
 * Receives a window's video from a PipeWire node handed over by the ScreenCast portal and keeps
 * only the newest frame for readers on other threads. open duplicates the portal's descriptor,
 * starts a PipeWire thread loop, connects a core through it and connects an input stream offering
 * four 32-bit RGB layouts. The stream callbacks run on the loop's thread. Format changes record
 * the pixel layout and request memory buffers with crop metadata. process copies the newest
 * buffer's window area into a spare frame and swaps it in under the mutex. Errors or disconnection
 * mark the stream ended once. newestFrame and ended form the read side used from other threads.
 */
#include "capture/portal/pipewire_stream.h"

#include "capture/portal/portal_errors.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace zix {

namespace {

// Only the four 4-byte layouts offered in videoFormats map here; any other negotiated format
// leaves layout empty, and frames are then skipped.
std::optional<PixelLayout> layoutOf(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
            return PixelLayout::bgrx;
        case SPA_VIDEO_FORMAT_BGRA:
            return PixelLayout::bgra;
        case SPA_VIDEO_FORMAT_RGBx:
            return PixelLayout::rgbx;
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelLayout::rgba;
        default:
            return std::nullopt;
    }
}

// The raw video formats we read, best first; any size and frame rate (mutter sends at the
// window's redraw rate whatever is asked).
const spa_pod* videoFormats(spa_pod_builder& builder) {
    // The size and rate ranges are effectively unbounded, with 1920×1080 at 30 fps as the
    // preferred default.
    const spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080);
    const spa_rectangle smallest = SPA_RECTANGLE(1, 1);
    const spa_rectangle largest = SPA_RECTANGLE(16384, 16384);
    const spa_fraction defaultRate = SPA_FRACTION(30, 1);
    const spa_fraction slowest = SPA_FRACTION(0, 1);
    const spa_fraction fastest = SPA_FRACTION(1000, 1);
    // The first value of an enum choice is its default, which is why BGRx appears twice; 5 counts
    // the default plus the four alternatives.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size,
            SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &smallest, &largest),
            SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &slowest, &fastest)));
}

void initialisePipeWire() {
    static std::once_flag once;
    // pw_init runs once per process however many streams are opened, even when they are opened
    // from several threads.
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

struct PipeWireStream::Parts {
    Events events;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};

    // Stream thread only.
    std::optional<PixelLayout> layout;
    QSize formatSize;  // as negotiated; a buffer's stride may hold padding
    bool sawFrame = false;
    // The frame written next. It swaps with newest, so two frames alternate as long as readers let
    // go of them.
    std::shared_ptr<RawFrame> spare;

    mutable std::mutex mutex;
    std::shared_ptr<const RawFrame> newest;  // guarded by mutex
    // Atomic because it is set on the loop thread and read by ended() from other threads.
    std::atomic<bool> ended{false};

    void end() {
        // exchange makes the ended event fire once, even when both a stream error and a core error
        // arrive.
        if (!ended.exchange(true) && events.ended) {
            events.ended();
        }
    }

    void formatChanged(const spa_pod* param) {
        spa_video_info_raw info{};
        // A cleared or unparsable format leaves no layout, so keep ignores buffers until a new
        // format arrives.
        if (!param || spa_format_video_raw_parse(param, &info) < 0) {
            layout.reset();
            formatSize = {};
            return;
        }
        layout = layoutOf(info.format);
        formatSize = QSize(int(info.size.width), int(info.size.height));
        // Plain memory buffers and the crop region that tells where the window is.
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[2];
        // Accepts memfd or plain pointer memory; with MAP_BUFFERS set at connect, both arrive
        // already mapped in data.data.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                SPA_PARAM_BUFFERS_dataType,
                SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size,
                SPA_POD_Int(sizeof(spa_meta_region))));
        pw_stream_update_params(stream, params, 2);
    }

    void keep(const spa_buffer& buffer) {
        // Only the first data plane is read, which is enough for the packed single-plane formats
        // offered.
        if (!layout || buffer.n_datas < 1) {
            return;
        }
        const spa_data& data = buffer.datas[0];
        if (!data.data || !data.chunk || data.chunk->size == 0 ||
            (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            return;  // a buffer that only moved the cursor or carries nothing
        }
        const auto* header = static_cast<const spa_meta_header*>(
                spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        // Also skipped when the header marks the whole buffer corrupted, not just its chunk.
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
            return;
        }
        const qsizetype stride = data.chunk->stride;
        if (stride <= 0) {
            return;
        }
        const qsizetype size = qsizetype(data.chunk->size);
        // The width assumes 4 bytes per pixel, as every accepted layout has. For example, stride
        // 7680 and size 8294400 give 1920×1080; padding in the stride can make this wider than the
        // format size.
        const QSize bufferSize(int(stride / 4), int(size / stride));
        std::optional<QRect> crop;
        const auto* region = static_cast<const spa_meta_region*>(
                spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
        // windowArea receives the compositor's crop when it is valid, or nullopt otherwise.
        if (region && spa_meta_region_is_valid(region)) {
            crop = QRect(region->region.position.x, region->region.position.y,
                         int(region->region.size.width), int(region->region.size.height));
        }
        // Reuse the previous frame's memory when no capture holds it any more. A capture on
        // another thread lets go of it with a release; the fence orders its last reads of
        // the pixels before the writes below.
        if (!spare || spare.use_count() > 1) {
            // A use count above 1 means a reader still holds the spare, so a new frame is
            // allocated instead of overwriting pixels being read.
            spare = std::make_shared<RawFrame>();
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        const auto* bytes = static_cast<const uchar*>(data.data) + data.chunk->offset;
        // On a copy failure, newest keeps the previous frame and the spare stays for the next
        // buffer.
        if (!copyArea(bytes, size, stride, windowArea(bufferSize, crop), *layout, *spare)) {
            return;
        }
        // Records the negotiated size, falling back to the stride-derived buffer size when no
        // format was parsed.
        spare->streamSize = formatSize.isEmpty() ? bufferSize : formatSize;
        {
            const std::lock_guard lock(mutex);
            // The swap under the lock publishes the filled frame and takes the old newest back as
            // the next spare, so readers only ever get a completed frame.
            std::shared_ptr<const RawFrame> previous = std::move(newest);
            newest = spare;
            spare = std::const_pointer_cast<RawFrame>(previous);
        }
        // Fires once per stream, and only after a frame has actually been published.
        if (!sawFrame) {
            sawFrame = true;
            if (events.firstFrame) {
                events.firstFrame();
            }
        }
    }

    void process() {
        // Only the newest buffer matters: give the older ones back at once.
        pw_buffer* newestBuffer = nullptr;
        // Each older buffer is requeued as soon as a newer one is dequeued, so at most one buffer
        // is held at a time.
        while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
            if (newestBuffer) {
                pw_stream_queue_buffer(stream, newestBuffer);
            }
            newestBuffer = next;
        }
        if (!newestBuffer) {
            return;
        }
        // The buffer is copied first and requeued after, so its memory is never read once it is
        // returned.
        keep(*newestBuffer->buffer);
        pw_stream_queue_buffer(stream, newestBuffer);
    }
};

namespace {

// The callback tables are built once as statics; data is the Parts pointer registered with each
// listener.
const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* parts = static_cast<PipeWireStream::Parts*>(data);
        // Only the error and unconnected states end the stream; other transitions are ignored.
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
            parts->end();
        }
    };
    events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        // Other parameter ids are ignored.
        if (id == SPA_PARAM_Format) {
            static_cast<PipeWireStream::Parts*>(data)->formatChanged(param);
        }
    };
    events.process = [](void* data) { static_cast<PipeWireStream::Parts*>(data)->process(); };
    return events;
}();

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = [](void* data, uint32_t id, int, int, const char*) {
        // An error on the core object itself means the connection is gone.
        if (id == PW_ID_CORE) {
            static_cast<PipeWireStream::Parts*>(data)->end();
        }
    };
    return events;
}();

}  // namespace

PipeWireStream::PipeWireStream(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Result<std::unique_ptr<PipeWireStream>> PipeWireStream::open(int remoteFd, quint32 nodeID,
                                                             Events events) {
    initialisePipeWire();
    // Duplicates to the lowest descriptor at or above 3 with close-on-exec, leaving the caller's
    // descriptor untouched.
    const int fd = fcntl(remoteFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        return portalError(PortalError::pipewireFailed, QStringLiteral("descripteur"));
    }
    auto parts = std::make_unique<Parts>();
    parts->events = std::move(events);
    parts->loop = pw_thread_loop_new("zix-screencast", nullptr);
    if (!parts->loop) {
        close(fd);
        return portalError(PortalError::pipewireFailed);
    }
    // From here the destructor releases whatever was made.
    std::unique_ptr<PipeWireStream> opened(new PipeWireStream(std::move(parts)));
    Parts& made = *opened->parts_;
    made.context = pw_context_new(pw_thread_loop_get_loop(made.loop), nullptr, 0);
    if (!made.context) {
        // Closed by hand on these paths because PipeWire takes the descriptor only at connect.
        close(fd);
        return portalError(PortalError::pipewireFailed);
    }
    if (pw_thread_loop_start(made.loop) < 0) {
        close(fd);
        return portalError(PortalError::pipewireFailed);
    }
    // The loop thread is already running, so creating and connecting the stream happen under its
    // lock, and no callback runs against a half-built Parts.
    pw_thread_loop_lock(made.loop);
    made.core = pw_context_connect_fd(made.context, fd, nullptr, 0);  // takes the descriptor
    int status = made.core ? 0 : -1;
    if (made.core) {
        // Listeners receive Parts' address, which stays fixed because Parts lives on the heap,
        // owned by the stream object.
        pw_core_add_listener(made.core, &made.coreListener, &coreEvents, &made);
        made.stream =
                pw_stream_new(made.core, "zix-window",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    }
    if (made.stream) {
        pw_stream_add_listener(made.stream, &made.streamListener, &streamEvents, &made);
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[] = {videoFormats(builder)};
        // AUTOCONNECT links to the portal's node; MAP_BUFFERS lets keep read data.data directly.
        status = pw_stream_connect(made.stream, PW_DIRECTION_INPUT, nodeID,
                                   static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                PW_STREAM_FLAG_MAP_BUFFERS),
                                   params, 1);
    } else {
        status = -1;
    }
    pw_thread_loop_unlock(made.loop);
    // On failure, the partly built stream is destroyed on return, and its destructor stops the
    // loop first.
    if (status < 0) {
        return portalError(PortalError::pipewireFailed, QStringLiteral("flux"));
    }
    return opened;
}

PipeWireStream::~PipeWireStream() {
    if (!parts_ || !parts_->loop) {
        return;
    }
    // Stop the thread first, and tell no one: no callback runs while the objects go.
    pw_thread_loop_stop(parts_->loop);
    parts_->events = {};
    if (parts_->stream) {
        // Each listener is removed before its object is destroyed, and objects go in the reverse
        // order of creation: stream, core, context.
        spa_hook_remove(&parts_->streamListener);
        pw_stream_destroy(parts_->stream);
    }
    if (parts_->core) {
        spa_hook_remove(&parts_->coreListener);
        pw_core_disconnect(parts_->core);
    }
    if (parts_->context) {
        pw_context_destroy(parts_->context);
    }
    // The loop goes last, since the context was built on it.
    pw_thread_loop_destroy(parts_->loop);
}

std::shared_ptr<const RawFrame> PipeWireStream::newestFrame() const {
    // The shared reference handed out keeps this frame from being reused as the spare until the
    // caller releases it.
    const std::lock_guard lock(parts_->mutex);
    return parts_->newest;
}

bool PipeWireStream::ended() const {
    return parts_->ended.load();
}

}  // namespace zix
