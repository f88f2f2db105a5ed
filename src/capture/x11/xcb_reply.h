#pragma once

#include <cstdlib>
#include <memory>

namespace zix {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// A reply or error that xcb allocated with malloc.
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;

}  // namespace zix
