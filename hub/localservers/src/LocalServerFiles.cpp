/*
 * Reads and replaces whole files through Qt, so that callers get either the full content or a
 * failure, never a part.
 */
#include "LocalServerFiles.h"

#include <QFile>
#include <QSaveFile>

namespace kv::localservers {

bool ReadWholeFile(const std::string& path, std::string& text) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  // Reached only after a complete read, so on failure the caller's text keeps its former value.
  text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

WriteResult ReplaceWholeFile(const std::string& path, const std::string& text) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return WriteResult::NotOpened;
  const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
  if (written != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return WriteResult::ShortWrite;
  }
  // The rename happens here, so a failure at this point is reported as a short write.
  return file.commit() ? WriteResult::Written : WriteResult::ShortWrite;
}

} // namespace kv::localservers
