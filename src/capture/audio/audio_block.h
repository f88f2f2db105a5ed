#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

namespace zix {

enum class AudioFormatId { linearPCM, other };

// What a block's format description says about its samples.
struct AudioStreamDescription {
    AudioFormatId formatId = AudioFormatId::linearPCM;
    bool isFloat = false;
    bool isSignedInteger = false;
    bool isBigEndian = false;
    int bitsPerChannel = 0;
    double sampleRate = 0;
};

// One received sample buffer: its readiness, its format description (none when the
// buffer carries no audio description) and its list of channel buffers. A null
// QByteArray is a channel buffer without data; interleaved audio is one buffer.
struct AudioBlock {
    bool dataReady = true;
    std::optional<AudioStreamDescription> format;
    std::vector<QByteArray> buffers;
};

// Bounds on the size of a block's buffer list, in bytes.
inline constexpr std::size_t minimumBufferListBytes = 24;
inline constexpr std::size_t maximumBufferListBytes = 4096;

// The size a native audio buffer list of this many buffers takes: an 8-byte header (the
// buffer count, padded) and 16 bytes per buffer (channel count, byte size, data pointer),
// with room for one buffer even when the list is empty. 255 buffers (4088 bytes) is the
// most that fits the upper bound.
constexpr std::size_t audioBufferListBytes(std::size_t bufferCount) {
    return 8 + 16 * (bufferCount == 0 ? 1 : bufferCount);
}

}  // namespace zix
