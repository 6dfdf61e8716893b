#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

namespace kv::client {

/// Shows `folder` in the desktop's file manager: its newest readable file
/// selected through the session bus's "org.freedesktop.FileManager1"
/// ShowItems, or, when the folder holds no file or that call fails, the
/// folder itself through the desktop's URL handler. Returns at once; the
/// bus answers later on the calling thread's event loop. GUI thread.
LUMERISPLUGIN_EXPORT void showFolderInFileManager(const QString& folder);

} // namespace kv::client
