/*
 * Packs byte arrays into one drag payload with QDataStream and unpacks them strictly, giving
 * either the exact number of non-empty parts or nothing.
 */
#include <LumerisWidgets/DragPayload.h>

#include <QDataStream>

namespace kv::client {

std::optional<std::vector<QByteArray>> DragPayload::Read(const QByteArray& bytes, int count) {
  // Also keeps a negative count from becoming a huge size in reserve.
  if (count < 1) return std::nullopt;
  QDataStream stream(bytes);
  std::vector<QByteArray> parts;
  parts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    QByteArray part;
    stream >> part;
    if (stream.status() != QDataStream::Ok || part.isEmpty()) return std::nullopt;
    parts.push_back(std::move(part));
  }
  // Left-over bytes fail too: three parts read with a count of 2 give nothing.
  if (!stream.atEnd()) return std::nullopt;
  return parts;
}

std::optional<QByteArray> DragPayload::ReadId(const QByteArray& bytes) {
  std::optional<std::vector<QByteArray>> parts = Read(bytes, 1);
  if (!parts) return std::nullopt;
  return std::move(parts->front());
}

// Parts must be non-empty, or Read will refuse the result.
QByteArray DragPayload::Write(const std::vector<QByteArray>& parts) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  for (const QByteArray& part : parts) stream << part;
  return bytes;
}

} // namespace kv::client
