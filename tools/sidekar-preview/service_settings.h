#pragma once

#include <cstdint>

namespace zix::preview {

struct ServiceSettings {
    int port = 8787;                                      // the port actually bound
    std::int64_t pairingLifetimeMs = 12LL * 3600 * 1000;  // how long a pairing file opens an event
};

}  // namespace zix::preview
