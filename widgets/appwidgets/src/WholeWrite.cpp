/*
 * Writes a byte array to a device, following one short write with a second, and reports whether
 * all bytes went.
 */
#include <AppWidgetKit/WholeWrite.h>

#include <QIODevice>

namespace kv::client {

bool WriteWhole(QIODevice& device, const QByteArray& text) {
  const qint64 written = device.write(text);
  if (written == text.size()) return true;
  if (written < 0) return false;
  const qint64 rest = text.size() - written;
  return device.write(text.constData() + written, rest) == rest;
}

} // namespace kv::client
