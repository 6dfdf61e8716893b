#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QString>

namespace kv::client {

/// The name of the one virtual file that a drag from another program
/// describes, read from the bytes of its file-group descriptor (ANSI form):
/// a 32-bit little-endian file count, then one record per file whose name
/// field (260 bytes, NUL-terminated, here taken as UTF-8) starts at byte 76
/// of the whole descriptor.
///
/// The result is a bare file name, safe to join under a folder: only the
/// part after the last "/" or "\" is kept. Empty (refused) when the bytes
/// are fewer than 77, the count is not 1, or the name is empty, "." or "..".
/// Reads no byte past the data given. A pure function, any thread.
LUMERISPLUGIN_EXPORT QString readDroppedFileName(const QByteArray& descriptor);

} // namespace kv::client
