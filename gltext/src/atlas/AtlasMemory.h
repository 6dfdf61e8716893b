#pragma once

#include <cstdio>

namespace qz::atlas_impl {

// The line numbers identify the allocation in the message the support staff
// already know; the operation fails instead of ending the process.
inline void reportNoMemory(int line) { std::fprintf(stderr, "line %d: No more memory for allocating data\n", line); }

} // namespace qz::atlas_impl
