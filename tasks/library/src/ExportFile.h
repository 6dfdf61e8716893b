#pragma once

// How the task exports write the documents they make: whole and flushed, a
// failure said in the log and, when asked, to the user.

#include <QByteArray>
#include <QString>

namespace kv::client {

class GuiServicesInterface;

namespace exportfile {

/// Writes `text` to `path`, created or truncated, and flushes it: a full
/// disk may take the bytes and refuse them only at the flush. On failure
/// logs the WARNING "Cannot open '<path>' for writing" or "Cannot write
/// '<path>'" and, when `statuses` is given, shows "Unable to create result
/// file" or "Unable to write result file" there (context
/// "kvExportTabWidget", no time-out); what was written stays. GUI thread.
bool Write(const QString& path, const QByteArray& text, GuiServicesInterface* statuses);

} // namespace exportfile
} // namespace kv::client
