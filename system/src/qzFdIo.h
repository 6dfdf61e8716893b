#pragma once

#include <sys/types.h>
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
// The same at a file offset, which the descriptor's own position ignores.
bool WriteAllAt(int fd, const void* data, std::size_t length, off_t offset);
// Appends the pieces to a file opened for appending, as one whole: when not
// every byte was taken, the file is cut back to `sizeBefore` (its size when
// the caller, holding the file's lock, looked), so that the next append
// never glues onto a torn piece. Async-signal-safe.
bool AppendWholeV(int fd, iovec* parts, int count, off_t sizeBefore);

} // namespace qz::impl
