/*
 * Turns a flat export hierarchy into a scene graph and marks which nodes share the same content.
 * instanciatePs creates a node per entry, links it to its part, instance and geometry records
 * through ExportTmpMetadata, and attaches children after the walk. buildInstanceDefinitions then
 * goes through the tree bottom-up, gathering a signature for each node from its children, and
 * define gives nodes of one part with equal signatures the same definition id. The links hold
 * plain pointers into the caller's containers, so these must outlive the links and keep their
 * elements in place.
 */
#include <LumerisPlugin/ExportStructureBuilder.h>

#include <LumerisPlugin/ExportTmpMetadata.h>

#include "ExportMetadataIds.h"
#include "PluginLog.h"

#include <JsonQtKit/QtVariantConversion.h>

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <utility>

namespace kv::client {

namespace {

const QString kMetadataKey = QStringLiteral("metadata");

/// The map under "metadata" of a script answer, when it is one.
bool metadataMapOf(const QMap<QString, QVariant>& answer, qz::qzVariant::qzVariantMapImpl& map) {
  const auto found = answer.find(kMetadataKey);
  // Returning here leaves map as the caller passed it, so an absent or malformed answer adds
  // nothing.
  if (found == answer.end() || found->type() != QVariant::Map) return false;
  qVariantMapToQzVariantMap(found->toMap(), map);
  return true;
}

/// Transformations are left out: their equality is the scene graph's.
std::size_t hashOf(const ExportStructureBuilder::tSignature& signature) {
  // The mixing depends on order, so the same children in another order normally hash differently.
  // Signatures that differ just in a transformation get the same hash, and the full comparison in
  // define tells them apart.
  std::size_t hash = signature.size();
  const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
  for (const ExportStructureBuilder::SignatureItem& item : signature) {
    mix(item.partId.rawData());
    mix(std::hash<const void*>()(item.material));
    mix(std::hash<const void*>()(item.definition));
  }
  return hash;
}

} // namespace

ExportStructureBuilder::ExportStructureBuilder(Options options, tSourceModelOf sourceModelOf,
                                               qz::qzProgressNotifierInterface* notifier)
    : mOptions(std::move(options)), mSourceModelOf(std::move(sourceModelOf)), mNotifier(notifier) {}

// Without a notifier, a build cannot be cancelled.
bool ExportStructureBuilder::cancelled() const { return mNotifier && mNotifier->shouldCancel(); }

bool ExportStructureBuilder::instanciatePs(const std::vector<kv::HierarchyExportResult>& hierarchy,
                                           tBomParts& parts, tBomInstances& instances,
                                           qz::qzPointer<qz::qzNode>& root, tGeometryMap& geometry,
                                           const tColourBuffers& colourBuffers, std::int32_t colourBufferId) {
  root = nullptr;
  geometry.clear();
  // Declared outside the condition so that it lives until the function returns and the step group
  // spans both passes. Each pass counts hierarchy.size() units: the walk adds one per entry, and
  // define adds one per node with a part record.
  qz::qzProgressNotifierGroupCloser closer;
  if (mNotifier) mNotifier->beginStepGroupWeights({1.0, 1.0}, double(hierarchy.size()), &closer);
  const ExportColourBuffer* colours = nullptr;
  // Id 0 means no colours were asked for. Any other id must exist, and a missing one fails before
  // a node is created.
  if (colourBufferId != 0) {
    const auto found = colourBuffers.find(colourBufferId);
    if (found == colourBuffers.end()) {
      pluginlog::Line(qz::CRITICAL) << "Export thread fail to retrieve color buffer";
      return false;
    }
    colours = &found->second;
  }

  // Filled during the walk, so a parent is found only if its entry precedes its children;
  // otherwise the child becomes top-level. The raw pointers stay valid because topLevel or
  // children holds a counted reference to each node.
  std::map<kv::tPartInstanceId, qz::qzNode*> assemblies;
  std::vector<qz::qzPointer<qz::qzNode>> topLevel;
  // Children are attached once the walk is over, deepest parents first and
  // each parent's children in hierarchy order: an attachment marks every
  // ancestor dirty, which node by node down a deep chain is quadratic.
  std::vector<std::pair<qz::qzNode*, std::vector<qz::qzPointer<qz::qzNode>>>> children;
  std::map<qz::qzNode*, std::size_t> childrenOf;
  for (std::size_t i = 0; i < hierarchy.size() && !cancelled(); ++i) {
    const kv::HierarchyExportResult& entry = hierarchy[i];
    // Creates the record if the part is new; further instances of the part share it.
    BomPartRecord& part = parts[entry.partId];
    part.hasGeometry = entry.isLeaf;
    // For part id 42 this gives "L42" for a leaf and "N42" for an assembly. It is used only while
    // the part has no name, and then stays as the name for later instances.
    const std::string defaultName = (entry.isLeaf ? "L" : "N") + std::to_string(entry.partId.rawData());
    const std::uint32_t sourceModel = entry.isLeaf ? mSourceModelOf(entry.geometryInstanceId.value()) : 0;

    qz::qzPointer<ExportTmpMetadata> link(new ExportTmpMetadata());
    link->partRecord = &part;
    link->sourceModelBuildId = sourceModel;
    link->hierarchyEntry = &entry;
    const auto instance = instances.find(entry.instanceId);
    if (instance == instances.end()) return false;
    link->instanceRecord = &instance->second;

    qz::qzPointer<qz::qzNode> node;
    if (sourceModel != 0) {
      node = mOptions.composite ? new qz::qzXRefNode() : new qz::qzNode();
      // Leaves showing the same source model gather in one entry: two leaves of model 9 give a
      // single geometry[9] with two nodes.
      ExportGeometryEntry& shown = geometry[sourceModel];
      shown.leaves.push_back(node);
      link->geometryEntry = &shown;
      if (colours && entry.geometryInstanceId.type() == BuildSource)
        link->material = colours->materialOf(entry.geometryInstanceId.value());
    } else {
      node = new qz::qzNode();
      assemblies.emplace(entry.instanceId, node.get());
    }
    // An entry that names itself as parent finds the node just stored above. The second test sends
    // it to topLevel, where it would otherwise become its own child.
    if (const auto parent = assemblies.find(entry.parentId); parent != assemblies.end() && parent->second != node.get()) {
      // emplace returns the existing slot when the parent already has one. With two groups
      // present, a new parent gets index 2, and its next child finds index 2 again.
      const auto slot = childrenOf.emplace(parent->second, children.size());
      if (slot.second) children.emplace_back(parent->second, std::vector<qz::qzPointer<qz::qzNode>>());
      children[slot.first->second].second.push_back(node);
    } else {
      topLevel.push_back(node);
    }

    node->setMetadata(link.get());
    if (part.name.empty()) part.name = defaultName;
    node->SetName(mOptions.nodeNaming == 1 ? mOptions.instancePrefix + std::to_string(entry.instanceId.value())
                                           : part.name);
    if (part.semanticMetadata)
      node->setMetadata(part.semanticMetadata.get());
    else
      removeSemanticMetadata(*node);
    node->editLocalTransform(true) = entry.transformation;
    if (mNotifier) mNotifier->incrementCurrentStepProgress(1.0);
  }
  // A node's slot is made at its first child, which comes after the node itself, so it always lies
  // behind its parent's slot. For a chain P, C, G the slots are P then C; in reverse, G joins C
  // before C joins P.
  for (auto parent = children.rbegin(); parent != children.rend(); ++parent)
    for (const auto& child : parent->second) parent->first->attachChild(child.get());
  if (mNotifier) mNotifier->changeCurrentStep(double(hierarchy.size()), 1);

  // A single top-level node serves as the root itself. None or several get a RootNode, which needs
  // a link too, since buildInstanceDefinitions fails on a node without one.
  if (topLevel.size() == 1) {
    root = topLevel.front();
  } else {
    root = new qz::qzNode();
    root->SetName("RootNode");
    for (const auto& node : topLevel) root->attachChild(node.get());
    auto* link = new ExportTmpMetadata();
    link->representative = true;
    root->setMetadata(link);
  }
  root->setMetadata(new qz::qzWorldUnitsMetaData(mOptions.worldUnitsFactor));

  // Definitions are shared within one call only. They must not be cleared during the pass, because
  // signatures hold raw pointers to the ids kept here.
  mDefinitions.clear();
  tSignature signature;
  const bool built = buildInstanceDefinitions(root.get(), signature);
  mDefinitions.clear();
  return built;
}

bool ExportStructureBuilder::buildInstanceDefinitions(qz::qzSpatial* node, tSignature& signature) {
  struct Frame {
    qz::qzSpatial* node;
    int nextChild;
    tSignature signature;
  };
  // An explicit stack replaces recursion, so a deep hierarchy cannot exhaust the call stack.
  std::vector<Frame> stack;
  stack.push_back({node, 0, {}});
  while (!stack.empty()) {
    if (cancelled()) return false;
    Frame& top = stack.back();
    auto* group = dynamic_cast<qz::qzNode*>(top.node);
    if (group && top.nextChild < group->getNbChildren()) {
      // push_back may move the frames and invalidate top, so nothing may use top after it. The
      // index advances before the push, and a null child is just skipped.
      if (qz::qzSpatial* child = group->getChild(top.nextChild++)) stack.push_back({child, 0, {}});
      continue;
    }
    ExportTmpMetadata* link = ExportTmpMetadata::find(*top.node);
    if (!link) return false;
    const kv::tPartId partId = link->hierarchyEntry ? link->hierarchyEntry->partId : kv::tPartId();
    // A leaf's own placement is left out here and enters its parent's signature below. The same
    // part with the same material at x=0 and x=5 thus shares one definition, while two assemblies
    // that place it differently do not. A different material also makes a separate definition.
    if (link->sourceModelBuildId != 0)
      top.signature.push_back({partId, qz::qzGenericTransformation<float>(), link->material, nullptr});
    const qz::qzInstanceDefId* definition = define(*top.node, *link, top.signature);
    // Moved out first because top refers to the element that pop_back destroys.
    Frame done = std::move(top);
    stack.pop_back();
    if (stack.empty()) {
      signature.insert(signature.end(), done.signature.begin(), done.signature.end());
    } else {
      stack.back().signature.push_back({partId, done.node->getLocalTransform(), nullptr, definition});
    }
  }
  return true;
}

const qz::qzInstanceDefId* ExportStructureBuilder::define(qz::qzSpatial& node, ExportTmpMetadata& link,
                                                         const tSignature& signature) {
  if (!link.partRecord) return nullptr;
  const kv::tPartId partId = link.hierarchyEntry ? link.hierarchyEntry->partId : kv::tPartId();
  PartDefinitions& definitions = mDefinitions[partId];
  const std::size_t hash = hashOf(signature);
  // Equal signatures make one definition, so at most one candidate matches.
  const InstanceDefinition* definition = nullptr;
  // byHash holds indices into list, which stay correct as the list grows. Different signatures can
  // share a hash, so each candidate is compared in full.
  for (auto [candidate, end] = definitions.byHash.equal_range(hash); candidate != end && !definition; ++candidate)
    if (definitions.list[candidate->second].signature == signature) definition = &definitions.list[candidate->second];
  if (!definition) {
    // The index is taken before the push, so it is the position the new definition will get.
    definitions.byHash.emplace(hash, definitions.list.size());
    definitions.list.push_back({qz::qzPointer<qz::qzInstanceDefId>(new qz::qzInstanceDefId()), signature});
    definition = &definitions.list.back();
    // The first node met with a new signature stands for its definition; later matches reuse the
    // id without setting this flag.
    link.representative = true;
  }
  auto* instance = new qz::qzInstanceMetaData(definition->id.get());
  if (link.instanceRecord) {
    metadataMapOf(link.instanceRecord->instanceMetadata, instance->editInstanceMd());
    qz::qzVariant::qzVariantMapImpl linkMetadata;
    if (metadataMapOf(link.instanceRecord->linkMetadata, linkMetadata))
      instance->editInstanceMd().mergeWith(linkMetadata, true);
  }
  node.setMetadata(instance);
  if (mNotifier) mNotifier->incrementCurrentStepProgress(1.0);
  return definition->id.get();
}

void ExportStructureBuilder::removeSemanticMetadata(qz::qzSpatial& node) {
  if (!node.getMetadata(kSemanticMetadataTypeId)) return;
  // Counted references keep the other metadata alive through clearAllMetadatas, which might
  // otherwise release the last one. They go back in their former order.
  std::vector<qz::qzPointer<qz::qzMetadataInterface>> kept;
  for (std::uint32_t i = 0; i < node.getMetadataQuantity(); ++i) {
    qz::qzMetadataInterface* metadata = node.getMetadataAt(i);
    if (metadata && metadata->getMetadataTypeId() != kSemanticMetadataTypeId) kept.emplace_back(metadata);
  }
  node.clearAllMetadatas();
  for (const auto& metadata : kept) node.setMetadata(metadata.get());
}

void ExportStructureBuilder::setMetadataRecursive(qz::qzSpatial* node, qz::qzMetadataInterface* metadata) {
  // Also given fetched geometry, which nests as deep as its stored build.
  std::vector<qz::qzSpatial*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    qz::qzSpatial* next = stack.back();
    stack.pop_back();
    next->setMetadata(metadata);
    if (auto* group = dynamic_cast<qz::qzNode*>(next))
      for (int i = group->getNbChildren() - 1; i >= 0; --i)
        if (qz::qzSpatial* child = group->getChild(i)) stack.push_back(child);
  }
}

} // namespace kv::client
