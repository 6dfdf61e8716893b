#pragma once

#include <string>

namespace qz::impl {

// The lock file behind the system mutex of `name` (already given, not null),
// in the user's runtime folder; empty when that folder is not available. The
// file name is a hash of the name with "\" read as "/", so that any name fits
// a file name and both spellings of a path meet.
std::string SystemMutexLockFilePath(const std::string& name);

} // namespace qz::impl
