// The index templates of the embedded resources and the river index
// definitions made from them.

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzResourceRegistry.h>

#include <utility>

namespace kv::deployment::MetadataSwissKnife {
namespace {

using kv::proxy::impl::Critical;
using qz::qzVariant;
using tMap = qz::qzVariant::qzVariantMapImpl;

struct TemplateSource {
  const char* mResource;
  const char* mApplicationVersion;
};

bool SourceOf(IndexType type, TemplateSource& source) {
  switch (type) {
  case ProjectMetadataIndex:
    source = {"#/es/indextemplate.json", "8.0"};
    return true;
  case AssetIndex:
    source = {"#/assets/indextemplate.json", "2.0"};
    return true;
  case ConnectorIndex:
    source = {"#/es/connector_indextemplate.json", "8.0"};
    return true;
  }
  return false;
}

/// The map held at `value`, moved out; empty when it holds none.
tMap TakeMap(qzVariant* value) {
  if (value == nullptr || value->getType() != qzVariant::MAP) return {};
  return std::move(value->editMap());
}

} // namespace

bool GetDefaultIndexMapping(IndexType type, tMap& mapping) {
  TemplateSource source{};
  if (!SourceOf(type, source)) {
    Critical() << "Unsupported index type " << static_cast<std::int64_t>(type);
    return false;
  }
  std::string text;
  if (!qz::rc::GetResource(source.mResource, text)) {
    Critical() << "Internal error: missing resource " << source.mResource;
    return false;
  }
  // Parsed aside, so that a failure leaves the caller's map as it was.
  tMap loaded;
  if (!qz::json::Json2Variant::Convert(text.data(), text.size(), loaded)) {
    Critical() << "Internal error: invalid resource " << source.mResource;
    return false;
  }
  loaded.editValuePath("mappings/_doc/_meta/applicationversion", qzVariant(), '/') =
      source.mApplicationVersion;
  mapping.swap(loaded);
  return true;
}

bool ComputeMappingInfo(IndexType type, const std::string& indexName,
                        qz::couch::CouchToEsRiverManager::IndexDefinition& definition) {
  definition.mSourceDbName = indexName;
  definition.mIndexName = indexName;
  tMap loaded;
  if (!GetDefaultIndexMapping(type, loaded)) return false;
  definition.mSettings = TakeMap(loaded.findPath("settings", '/'));
  definition.mMapping = TakeMap(loaded.findPath("mappings/_doc", '/'));
  // The metadata index is made from the project's customised mapping.
  return type != ProjectMetadataIndex;
}

} // namespace kv::deployment::MetadataSwissKnife
