#pragma once

// Replacing what a file holds so that a failure never leaves it torn: the
// new contents go beside it and are renamed over it where its folder takes
// a new file; otherwise they go in place, with the room taken first.

#include <sys/types.h>

#include <functional>
#include <string>

namespace qz::impl {

/// Makes a fresh file beside the native path `target`, under a hidden name
/// made from the target's (cut so that it fits wherever the target's own
/// name did), lets `fill` write it and give it its attributes, and renames it
/// over `target`: readers see the old file or the whole new one. False when
/// a step fails, with errno telling why (EACCES or EPERM: the folder takes
/// no new file, or refuses the rename over that target); the fresh file is
/// then gone and `target` untouched.
bool ReplaceBeside(const std::string& target, const std::function<bool(int fd)>& fill);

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
