#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <cstdint>
#include <string>

namespace kv::client {

/// A document attached to a hierarchy level of a part instance, as the
/// identity card lists it. A plain value.
struct TASKCORE_EXPORT AttachedDocumentInfo {
  std::string id;
  std::string name;
  std::string description;
  /// Lower case.
  std::string mimeType;
  std::string url;
  std::int64_t timestamp = 0;

  /// {"desc", "mime-type", "name", "ts", "url"}, compact; the id is not
  /// written.
  std::string toJson() const;
  /// Sorting with it gives descending names, then descending urls.
  bool operator<(const AttachedDocumentInfo& other) const;
};

} // namespace kv::client
