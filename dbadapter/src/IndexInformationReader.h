#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv::kvimpl {

/// Reads the project's index information document (JSON) into attribute
/// records: one per entry of "internal/metadata" whose value is an object,
/// in key order, with its nested path, sorted values, type and bounds. An
/// entry whose "nested" list holds "effectivity" is an effectivity field:
/// it adds its last key item to the set of its nested path instead. Each
/// record whose nested path has such a set receives a copy of it.
///
/// Malformed values never stop the read; what is not understood is logged
/// (an unknown type as WARNING, an effectivity field that does not fit its
/// path as CRITICAL). Stateless; any thread.
class KEVRANEDBADAPTER_EXPORT IndexInformationReader {
public:
  using tAttributeInfo = kv::client::AttributesDictionnaryInterface::AttributeInfo;
  using tEffectivities = std::map<std::string, std::set<std::string>>;

  /// Appends to `records` and `effectivities`; a document that is not JSON
  /// or has no "internal/metadata" object adds nothing, silently.
  static void Read(const char* json, std::size_t length, std::vector<tAttributeInfo>& records,
                   tEffectivities& effectivities);
};

} // namespace kv::kvimpl
