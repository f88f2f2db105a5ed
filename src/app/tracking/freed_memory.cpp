/*
 * Tunes glibc's allocator through mallopt thresholds and malloc_trim; with any other C library
 * every function and the guard do nothing.
 */
#include "app/tracking/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zix {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#if defined(__GLIBC__)
namespace {

// The one value that keepArenaTopsSmall sets and the guard's destructor restores, so the two
// agree.
constexpr int largestKeptTop = 16 * 1024 * 1024;

}  // namespace
#endif

void keepArenaTopsSmall() {
#if defined(__GLIBC__)
    constexpr int largestBlockInArenas = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, largestBlockInArenas);
    mallopt(M_TRIM_THRESHOLD, largestKeptTop);
#endif
}

ArenaTopsReturnedAtOnce::ArenaTopsReturnedAtOnce() {
#if defined(__GLIBC__)
    constexpr int smallestReturnedTop = 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, smallestReturnedTop);
#endif
}

ArenaTopsReturnedAtOnce::~ArenaTopsReturnedAtOnce() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, largestKeptTop);
#endif
}

}  // namespace zix
