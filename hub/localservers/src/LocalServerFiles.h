#pragma once

// Whole-file reads and writes of the local servers' configuration files.

#include <string>

namespace kv::localservers {

/// The whole file (a Qt resource path too) into text; false when it cannot
/// be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);

/// Replaces the file with text: written beside it and renamed over it, so a
/// failed write (a full disk) leaves the old file as it was. The file's
/// permissions are kept.
enum class WriteResult { Written, NotOpened, ShortWrite };
WriteResult ReplaceWholeFile(const std::string& path, const std::string& text);

} // namespace kv::localservers
