#pragma once

#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace qz {

/// Reads an INI file into map, adding to what it holds. Sections become
/// nested maps ("[General]" and keys before any section are the top level);
/// keys may be '/' value paths. Unquoted values are typed from their text
/// (BOOL, INTEGER in automatic base, REAL, else STRING); a value between
/// double quotes is always a STRING. Escapes: \" \t \r \n \\.
///
/// False only when the file cannot be opened. Bad lines (no '=', empty key,
/// a path already set) are skipped with a WARNING line: the first value of a
/// path wins, also over what map held before. Any thread; map is the
/// caller's to guard.
QZSYSTEM_EXPORT bool LoadIniFile(const std::string& pathUtf8, qzVariant::qzVariantMapImpl& map);

/// Writes map as an INI file that LoadIniFile reads back equal: INTEGER,
/// REAL (six significant digits), BOOL and STRING values, top-level maps as
/// sections. With merge, the entries of an existing file are kept unless map
/// sets them. The file is replaced as a whole (written beside it, then
/// renamed over it), so a failure never leaves it truncated. A writable file
/// in a folder that takes no new file is rewritten in place, the room for
/// the new text taken before the old text is overwritten, so that a full
/// disk leaves the old text whole too. A device or a pipe at the path is
/// written into, never replaced.
///
/// False, with a WARNING line, for a value of another type, a key that could
/// not be read back, or an existing file that cannot be read for a merge;
/// false without a line when the file cannot be written (its mode or owner
/// keeps the caller from writing it, even where its folder would take a new
/// file). The file is then unchanged.
QZSYSTEM_EXPORT bool SaveIniFile(const std::string& pathUtf8,
                                 const qzVariant::qzVariantMapImpl& map, bool merge);

} // namespace qz
