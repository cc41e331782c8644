#pragma once

#include <functional>

namespace toolkit {

// Hands memory freed by a large operation back to the system. The GNU C library keeps what
// many small blocks freed resident, in the middle of its heap, until asked; elsewhere the C
// library returns it by itself and this does nothing.
void returnFreedMemory();
// The same on a thread of its own, `meanwhile` called here every millisecond until it is
// done: after a million rows the heap takes a frame or so to walk.
void returnFreedMemoryAside(const std::function<void()>& meanwhile);

} // namespace toolkit
