#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <list>
#include <map>
#include <set>
#include <string>

namespace kv::conf {

/// What one configuration accepts and rejects, per effectivity key. Keys
/// and values compare as bytes.
struct tConfEffectivityAndExclusions {
  /// Per key, the values accepted (an empty set accepts every value).
  std::map<std::string, std::set<std::string>> effectivity;
  /// Per key, the values rejected (an empty set rejects every part that has
  /// the key).
  std::map<std::string, std::set<std::string>> exclusion;
};

/// The active configurations as the queries take them. The list does not
/// own the records, which must outlive it.
using tConfEffectivityList = std::list<const tConfEffectivityAndExclusions*>;

/// A configuration definition read from its stored JSON. A plain value;
/// any thread, one at a time per object.
class TASKCORE_EXPORT ConfInformation {
public:
  ConfInformation() = default;
  ConfInformation(const ConfInformation&) = default;
  ConfInformation& operator=(const ConfInformation&) = default;
  /// Takes the strings and both maps; the variant map is copied.
  ConfInformation(ConfInformation&& other) noexcept;
  ConfInformation& operator=(ConfInformation&& other) noexcept;

  /// Reads a definition: it needs an "id" and an "effectivity" or
  /// "exclusion" object. False for text that is no JSON object, that lacks
  /// those keys or has an empty id; the record is then the default record
  /// (an id-less definition keeps its parsed `raw`).
  bool fromJson(const std::string& json);

  std::string id;
  std::string name;
  std::string description;
  tConfEffectivityAndExclusions conf;
  /// The whole definition as parsed.
  qz::qzVariant::qzVariantMapImpl raw;
};

} // namespace kv::conf
