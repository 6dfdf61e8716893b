#pragma once

#include <sys/uio.h>

#include <cstddef>

namespace qz::impl {

// Writes every byte, retrying after a signal and after a short write. False
// on the first other failure (errno tells which); part of the bytes may
// have been written then. Async-signal-safe: the crash guard writes through
// them.
bool WriteAll(int fd, const void* data, std::size_t length);
// The same for several pieces in order; `parts` is consumed (changed).
bool WriteAllV(int fd, iovec* parts, int count);

} // namespace qz::impl
