#pragma once

// Rewriting a file where it is, for a file that cannot be replaced beside
// it (qzFileReplace): its folder takes no new file.

#include <sys/types.h>

#include <functional>

namespace qz::impl {

/// Writes bytes [from, to) of a file's new contents at the same offsets of fd.
using tWriteRange = std::function<bool(int fd, off_t from, off_t to)>;

/// Rewrites the open regular file fd to hold `newSize` bytes of new
/// contents, for a file that cannot be replaced beside it. The bytes past the
/// old end go first and are synced, so that a full disk or quota fails the
/// rewrite before a byte of the old contents is touched (the file is cut
/// back to them then); overwriting bytes a file already holds takes no new
/// room on the file systems this runs on. Not atomic: a crash or an I/O
/// error during the overwrite still leaves a mix.
bool RewriteInPlace(int fd, off_t newSize, const tWriteRange& writeRange);

} // namespace qz::impl
