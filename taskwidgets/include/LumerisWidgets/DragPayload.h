#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QByteArray>

#include <optional>
#include <vector>

namespace kv::client {

/// The bytes behind every drag and clipboard MIME type of the tool widgets
/// and the task panels: a Qt data stream of the default version holding a
/// fixed number of byte arrays (each a 32-bit big-endian length, then the
/// bytes), such as one content id, or a filter id then its group's id.
///
/// Drops come from any application, so reading is strict: the stream must
/// end in status Ok exactly at the last byte and every array must be
/// non-empty; anything else is no payload. Stateless; any thread.
class LUMERISWIDGETS_EXPORT DragPayload {
public:
  /// The `count` arrays, or nothing for a foreign, truncated, padded or
  /// empty-id payload (and for a count below 1).
  static std::optional<std::vector<QByteArray>> Read(const QByteArray& bytes, int count);
  /// The one id of a single-id payload, or nothing as Read.
  static std::optional<QByteArray> ReadId(const QByteArray& bytes);
  /// The payload holding `parts` in order.
  static QByteArray Write(const std::vector<QByteArray>& parts);
};

} // namespace kv::client
