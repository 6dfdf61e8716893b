/*
 * Writes an exported scene as JSON, piece by piece, through callbacks run by traverseExportScene.
 * By default the output is one array of part metadata, geometry and structure documents that refer
 * to each other by id. With the allmetadata option it is one object with part metadata and
 * instances, filled by two traversals. The callbacks share a WriteContext that holds the output,
 * the scratch buffer and the flag for the first element, and they return 0 once a write has
 * failed.
 */
#include <LumerisPlugin/JsonDriver.h>

#include <LumerisPlugin/BomRecords.h>
#include <LumerisPlugin/ExportSceneTraversal.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include "ExportMetadataIds.h"

#include <JsonKit/Json2Variant.h>
#include <JsonKit/JsonStreamer.h>
#include <TaskCore/HierarchyExportResult.h>

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzVariantListImpl.h>

#include <cstring>
#include <fstream>

namespace kv::client {

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;

// Reports the state of the device after the write, so callers can chain pieces with && or || and
// stop at the first failure.
bool writeText(JsonDriver::WriteContext& context, const std::string& text) {
  context.output->writeBytes(text.data(), text.size());
  return !context.output->hasError();
}

/// The separator before an element, unless it is the first.
bool writeSeparator(JsonDriver::WriteContext& context) { return context.first || writeText(context, ","); }

/// `prefix` (plain ASCII, needing no escape) and the text as one quoted
/// JSON string; false for a text that is not UTF-8.
bool writeString(JsonDriver::WriteContext& context, const std::string& text, const char* prefix = "") {
  const std::string body = qz::json::JsonStreamer::ConvertToJsonString(text);
  // The converter gives an empty body for text it cannot encode, so only an empty input may have
  // an empty result. Nothing has been written at this point.
  if (body.empty() && !text.empty()) return false;
  context.output->writeBytes("\"", 1);
  context.output->writeBytes(prefix, std::strlen(prefix));
  context.output->writeBytes(body.data(), body.size());
  return writeText(context, "\"");
}

// The entry is found by its type id, and the unchecked cast relies on that id being used for this
// class alone. A node without the entry gives null.
const qz::qzSemanticMetaData* semanticOf(const qz::qzSpatial& node) {
  return static_cast<const qz::qzSemanticMetaData*>(node.getMetadata(kSemanticMetadataTypeId).get());
}

qz::qzVariant reals(const float* values, int count) {
  qz::qzVariant::qzVariantListImpl list;
  for (int i = 0; i < count; ++i) list.push_back(qz::qzVariant(static_cast<double>(values[i])));
  return qz::qzVariant(std::move(list));
}

/// The nine entries of the rotation, first column first, then the
/// translation's three components.
void addTransformation(const qz::qzGenericTransformation<float>& transformation, tMap& map) {
  float rotation[9];
  transformation.GetRotate().GetColumnMajor(rotation);
  map["rotation"] = reals(rotation, 9);
  const auto& translation = transformation.GetTranslate();
  const float components[3] = {translation[0], translation[1], translation[2]};
  map["translation"] = reals(components, 3);
}

// Keys are the child positions, and empty slots are skipped without renumbering: children at 0 and
// 2 with nothing at 1 give the keys "0" and "2". A node that is not a group gives an empty map.
tMap childrenOf(const qz::qzSpatial& node) {
  tMap children;
  const auto* group = dynamic_cast<const qz::qzNode*>(&node);
  for (int i = 0; group && i < group->getNbChildren(); ++i) {
    const qz::qzSpatial* child = group->getChild(i);
    if (!child) continue;
    tMap reference;
    // Has to match the id that writeStructure gives the child, so a child named bolt is referred
    // to as struct_bolt in both places.
    reference["ref"] = "struct_" + child->GetName();
    reference["hasmetadata"] = false;
    const auto& local = child->getLocalTransform();
    // The transform is left out when it is the identity or not a rotation-scale matrix; otherwise
    // it is the local one, relative to the parent.
    if (!local.IsIdentity() && local.IsRSMatrix()) addTransformation(local, reference);
    children[std::to_string(i)] = qz::qzVariant(std::move(reference));
  }
  return children;
}

} // namespace

JsonDriver::JsonDriver() : ExportSceneDriver({"json"}) {}

JsonDriver::~JsonDriver() = default;

bool JsonDriver::saveMeshes(const tObjects& objects, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                            const qz::qzVariant::qzVariantMapImpl& options, bool append) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  bool written = false;
  {
    // The inner block ends the life of the proxy before the stream under it is closed.
    qz::qzIoDeviceStdStreamProxy device(nullptr, &file);
    written = saveMeshes(objects, static_cast<qz::qzIoDevice&>(device), notifier, options, append);
  }
  // What the stream still buffers reaches the disk here: a full disk fails.
  file.close();
  return written && !file.fail();
}

bool JsonDriver::saveMeshes(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                            const qz::qzVariant::qzVariantMapImpl& options, bool) const {
  qz::qzSpatial* root = singleSpatial(objects);
  if (!root) return false;
  WriteContext context;
  context.output = &device;
  // Without the option the structure array is written. The && chain stops at the first failure, so
  // the closing bracket is not written after a broken traversal.
  if (!options.getValue("allmetadata", qz::qzVariant(false)).toBool()) {
    return writeText(context, "[") && traverseExportScene(root, notifier, &writeStructure, &context) &&
           writeText(context, "]");
  }
  context.instancePrefix = options.getValue("allmetadata_instanceprefix", qz::qzVariant("")).toString();
  // The result has the form
  // {"partmetadata":{"P1":{...}},"instances":{"pre12":{"worldxform":{...},"partmetadataid":"P1"}}},
  // here for part P1, prefix pre and instance 12.
  if (!writeText(context, "{\"partmetadata\":{") ||
      !traverseExportScene(root, notifier, &writePartMetadata, &context))
    return false;
  // The second object starts anew: without this reset its first entry would follow a comma.
  context.first = true;
  return writeText(context, "},\"instances\":{") && traverseExportScene(root, notifier, &writeInstance, &context) &&
         writeText(context, "}}");
}

// Converts into the scratch buffer first, so a refused map sends none of its own bytes to the
// output. Clearing the vector keeps its capacity for the next map.
bool JsonDriver::writeMap(WriteContext& context, const qz::qzVariant::qzVariantMapImpl& map) {
  context.buffer.clear();
  qz::qzIoDeviceByteContainer<std::vector<char>> scratch(context.buffer);
  // A refused map must fail the save: the separator before it is written.
  if (!qz::json::Json2Variant::Convert(map, &scratch, false)) return false;
  context.output->writeBytes(context.buffer.data(), context.buffer.size());
  return !context.output->hasError();
}

// Adds up to three documents for a node. A node named bolt with semantic metadata and geometry
// gives partmd_bolt, geomdoc_bolt and struct_bolt, the last one naming the other two. Visits with
// representative false add nothing.
int JsonDriver::writeStructure(qz::qzSpatial* node, void* userData, bool representative) {
  auto& context = *static_cast<WriteContext*>(userData);
  const ExportTmpMetadata* link = ExportTmpMetadata::find(*node);
  if (!representative || !link) return 1;
  // The documents are written piece by piece, keys in the order a map
  // would give them, rather than built as maps: only the metadata and the
  // children go through the converter.
  const std::string& name = node->GetName();
  if (const qz::qzSemanticMetaData* semantic = semanticOf(*node)) {
    if (!writeSeparator(context) || !writeText(context, "{\"id\":") || !writeString(context, name, "partmd_") ||
        !writeText(context, ",\"metadata\":") || !writeMap(context, semantic->get()) ||
        !writeText(context, ",\"type\":\"partmetadata\"}"))
      return 0;
    // Set only after a complete document, so that the next one, here or at another node, begins
    // with a comma.
    context.first = false;
  }
  const bool withGeometry = link->partRecord && link->partRecord->hasGeometry;
  if (withGeometry) {
    if (!writeSeparator(context) || !writeText(context, "{\"geometrysettings\":{\"path\":") ||
        !writeString(context, link->partRecord->sourceModelPath) ||
        !writeText(context, ",\"sourcer\":\"3DAvaviLumeris_exported_filesourcer\"},\"id\":") ||
        !writeString(context, name, "geomdoc_") || !writeText(context, ",\"type\":\"geometry\"}"))
      return 0;
    context.first = false;
  }
  if (!writeSeparator(context)) return 0;
  // Both branches are failure tests, true when a write went wrong. A node with geometry names its
  // geometry document in place of a list of children.
  if (withGeometry ? !writeText(context, "{\"geometry\":") || !writeString(context, name, "geomdoc_")
                   : !writeText(context, "{\"children\":") || !writeMap(context, childrenOf(*node)))
    return 0;
  if (!writeText(context, ",\"id\":") || !writeString(context, name, "struct_") ||
      !writeText(context, ",\"partmdid\":") || !writeString(context, name, "partmd_") ||
      !writeText(context, ",\"type\":\"structure\"}"))
    return 0;
  context.first = false;
  // A node with geometry returns 2 because its record lists no children; other nodes return 1.
  return withGeometry ? 2 : 1;
}

// Entries are keyed by the part record's name, which writeInstance repeats as partmetadataid, so
// the two must stay the same. Nodes without a part record or semantic metadata are passed over.
int JsonDriver::writePartMetadata(qz::qzSpatial* node, void* userData, bool representative) {
  auto& context = *static_cast<WriteContext*>(userData);
  const ExportTmpMetadata* link = ExportTmpMetadata::find(*node);
  const qz::qzSemanticMetaData* semantic = semanticOf(*node);
  if (!representative || !semantic || !link || !link->partRecord) return 1;
  if (!writeSeparator(context) || !writeString(context, link->partRecord->name) || !writeText(context, ":") ||
      !writeMap(context, semantic->get()))
    return 0;
  context.first = false;
  return 1;
}

// Ignores the representative flag, unlike the other two callbacks: each visited node with a
// hierarchy entry gets its own record, placed by its world transform.
int JsonDriver::writeInstance(qz::qzSpatial* node, void* userData, bool) {
  auto& context = *static_cast<WriteContext*>(userData);
  const ExportTmpMetadata* link = ExportTmpMetadata::find(*node);
  if (!link || !link->hierarchyEntry) return 1;
  tMap world;
  addTransformation(node->getWorldTransform(), world);
  if (!writeSeparator(context) ||
      !writeString(context, context.instancePrefix + std::to_string(link->hierarchyEntry->instanceId.value())) ||
      !writeText(context, ":{\"worldxform\":") || !writeMap(context, world))
    return 0;
  const auto* instance =
      static_cast<const qz::qzInstanceMetaData*>(node->getMetadata(kInstanceMetadataTypeId).get());
  if (instance && (!writeText(context, ",\"instancemetadata\":") || !writeMap(context, instance->getInstanceMd())))
    return 0;
  // The reference is left out when the part has no name, since there would be no key to point to.
  if (link->partRecord && !link->partRecord->name.empty() &&
      (!writeText(context, ",\"partmetadataid\":") || !writeString(context, link->partRecord->name)))
    return 0;
  if (!writeText(context, "}")) return 0;
  context.first = false;
  return 1;
}

} // namespace kv::client
