#include "toolkit/freed_memory.h"

// Any header of the C library says whether it is the GNU one: until one is read nothing does,
// and the call below would be left out.
#include <cstdlib>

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

} // namespace toolkit
