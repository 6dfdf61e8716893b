#pragma once
// The JSON text of a container or session document that is about to be
// stored where the system reads it again (the database, a task archive).
// The reader stops at a fixed depth and then loses the whole document, so a
// text nested deeper is refused here instead of being stored.

#include <JsonKit/JsonReadLimits.h>
#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLogObject.h>

#include <QByteArray>
#include <QVariantMap>

#include <algorithm>
#include <string>

namespace kv::asset {

/// The deepest nesting of arrays and objects in a well-formed JSON text.
inline int JsonNestingDepth(const std::string& json) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    switch (json[i]) {
    case '"':
      // Brackets inside strings do not count; an escape hides the next byte.
      for (++i; i < json.size() && json[i] != '"'; ++i)
        if (json[i] == '\\') ++i;
      break;
    case '{':
    case '[':
      deepest = std::max(deepest, ++depth);
      break;
    case '}':
    case ']':
      --depth;
      break;
    default:
      break;
    }
  }
  return deepest;
}

/// The deepest document an archive may hold: it is read alone.
inline constexpr int kMaxArchivedDepth = qz::json::kMaxReadDepth;

/// The deepest document the database may hold: the bulk fetch reads it
/// inside its reply, whose object, "rows" array and row object add three
/// levels, and a reply too deep loses every document it carries.
inline constexpr int kMaxStoredDepth = qz::json::kMaxReadDepth - 3;

/// Writes the document of the container `id` as JSON into `json`. On
/// failure the result is false and `error` holds the message for the
/// request's result: "Fail to generate json" when the writer fails, or,
/// for a text nested deeper than `maxDepth` (kMaxArchivedDepth or
/// kMaxStoredDepth, where it will be read again), a message naming the
/// document and the depth, also logged as CRITICAL.
inline bool DocumentJson(const QVariantMap& document, bool pretty, const QByteArray& id,
                         int maxDepth, std::string& json, std::string& error) {
  if (!qz::json::Json2Qt::Convert(document, json, pretty)) {
    error = "Fail to generate json";
    return false;
  }
  const int depth = JsonNestingDepth(json);
  if (depth <= maxDepth) return true;
  std::string().swap(json);
  error = "Fail to generate json: document " + id.toStdString() + " nests " +
          std::to_string(depth) + " levels deep, beyond the " + std::to_string(maxDepth) +
          " that can be read back";
  qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << error;
  return false;
}

} // namespace kv::asset
