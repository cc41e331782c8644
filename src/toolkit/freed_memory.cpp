#include "toolkit/freed_memory.h"

// Any header of the C library says whether it is the GNU one: until one is read nothing does,
// and the call below was left out.
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <thread>

// malloc_trim is the GNU C library's own: other systems' builds have no such call.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace toolkit {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedMemoryAside(const std::function<void()>& meanwhile) {
#if defined(__GLIBC__)
    if (!meanwhile) {
        returnFreedMemory();
        return;
    }
    std::atomic<bool> done{false};
    std::thread trim([&done] {
        malloc_trim(0);
        done = true;
    });
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        meanwhile();
    }
    trim.join();
#else
    (void)meanwhile;
#endif
}

} // namespace toolkit
