#pragma once

#include <cstdint>
#include <string>

namespace zix::preview {

// Milliseconds since 1970-01-01 UTC.
std::int64_t nowMs();

// "2024-05-01T20:15:03Z": RFC 3339 in UTC, whole seconds.
std::string rfc3339Utc(std::int64_t ms);

}  // namespace zix::preview
