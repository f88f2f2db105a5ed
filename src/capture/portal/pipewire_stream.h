#pragma once

#include "capture/portal/raw_frame.h"
#include "service/error_value.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace zix {

// Receives one screen cast stream over the PipeWire connection the portal opened, on a
// thread of its own, and keeps the newest frame cut to the window (the stream's crop
// region). A still window sends one frame and then only its changes, so the newest frame
// is always the current picture; frames are only copied here, converted when asked.
// newestFrame and ended may be called from any thread: they read only what the stream's
// thread publishes under its own mutex, never the PipeWire objects, which only the stream's
// thread touches once open has made them (under the loop's lock) and until the destructor
// has stopped that thread.
class PipeWireStream {
public:
    // Called on the stream's thread.
    struct Events {
        std::function<void()> firstFrame;
        std::function<void()> ended;  // the stream stopped or failed; no more frames
    };

    // Connects to the node over the remote (the descriptor is duplicated; the caller keeps
    // its own). The node is targeted by its id: PipeWire 0.3.65 with WirePlumber 0.4 reads
    // the target.object property as an object serial, and a stream aimed at the wrong object
    // silently receives nothing.
    static Result<std::unique_ptr<PipeWireStream>> open(int remoteFd, quint32 nodeID,
                                                        Events events);
    ~PipeWireStream();

    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // The newest frame; nothing before the first one. The frame is shared, never changed.
    std::shared_ptr<const RawFrame> newestFrame() const;
    bool ended() const;

    struct Parts;

private:
    explicit PipeWireStream(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace zix
