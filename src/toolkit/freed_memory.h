#pragma once

namespace toolkit {

// Hands memory freed by a large operation back to the system. The GNU C library keeps what
// many small blocks freed resident, in the middle of its heap, until asked; elsewhere the C
// library returns it by itself and this does nothing.
void returnFreedMemory();

} // namespace toolkit
