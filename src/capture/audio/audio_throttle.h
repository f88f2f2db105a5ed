#pragma once

#include <chrono>

namespace zix {

// Lets at most one level through every quarter second; a level that comes too early is
// dropped, never merged with later ones.
struct AudioThrottle {
    static constexpr std::chrono::milliseconds interval{250};

    std::chrono::system_clock::time_point lastReport = std::chrono::system_clock::time_point::min();

    // Whether a level measured at `observedAt` (read at `now`) is reported; remembers it if so.
    bool admit(std::chrono::system_clock::time_point now,
               std::chrono::system_clock::time_point observedAt);
};

}  // namespace zix
