/*
 * Gives wall-clock time in milliseconds since the epoch and turns such a value into UTC RFC 3339
 * text, dropping milliseconds by integer division.
 */
#include "time_text.h"

#include <chrono>
#include <ctime>

namespace zix::preview {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string rfc3339Utc(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace zix::preview
