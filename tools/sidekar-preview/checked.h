#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zix::preview {

// A value, or the French reason why there is none.
template <typename T>
struct Checked {
    std::optional<T> value;
    std::string error;

    static Checked failure(std::string why) { return Checked{std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
};

}  // namespace zix::preview
