#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QString>

#include <map>
#include <vector>

namespace kv::kvimpl {

/// Puts the dictionary's records in display order and indexes them by name:
/// every db name, then every label that differs from its db name. A db name
/// given twice stays with its first record (CRITICAL); a label already taken
/// falls back to the record's db name (WARNING). A record without label
/// takes its db name first, silently, so that unlabelled records neither
/// collide under the empty name nor answer a lookup of "".
///
/// The index points into `records`, which must not change size or order
/// while the index is used. Stateless; any thread.
class KEVRANEDBADAPTER_EXPORT AttributeNameIndex {
public:
  using tAttributeInfo = kv::client::AttributesDictionnaryInterface::AttributeInfo;
  using tIndex = std::map<QString, const tAttributeInfo*>;

  /// Sorts `records` and replaces `index`.
  static void Build(std::vector<tAttributeInfo>& records, tIndex& index);
};

} // namespace kv::kvimpl
