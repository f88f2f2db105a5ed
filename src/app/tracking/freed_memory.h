#pragma once

namespace zix {

// Hands the pages that the allocator keeps free (in every thread's arena) back to the
// system. A tick frees a whole window capture and the readings made from it; glibc keeps
// most of that for reuse, so the panel's resident memory would creep up run after run.
void returnFreedMemory();

// Returns freed memory when it goes out of scope: declared before a job's large values, it
// runs after they are gone, on every way out.
class FreedMemoryReturn {
public:
    FreedMemoryReturn() = default;
    ~FreedMemoryReturn() { returnFreedMemory(); }
    FreedMemoryReturn(const FreedMemoryReturn&) = delete;
    FreedMemoryReturn& operator=(const FreedMemoryReturn&) = delete;
};

}  // namespace zix
