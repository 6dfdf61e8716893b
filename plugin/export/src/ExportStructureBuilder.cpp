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
  if (found == answer.end() || found->type() != QVariant::Map) return false;
  qVariantMapToQzVariantMap(found->toMap(), map);
  return true;
}

} // namespace

ExportStructureBuilder::ExportStructureBuilder(Options options, tSourceModelOf sourceModelOf,
                                               qz::qzProgressNotifierInterface* notifier)
    : mOptions(std::move(options)), mSourceModelOf(std::move(sourceModelOf)), mNotifier(notifier) {}

bool ExportStructureBuilder::cancelled() const { return mNotifier && mNotifier->shouldCancel(); }

bool ExportStructureBuilder::instanciatePs(const std::vector<kv::HierarchyExportResult>& hierarchy,
                                           tBomParts& parts, tBomInstances& instances,
                                           qz::qzPointer<qz::qzNode>& root, tGeometryMap& geometry,
                                           const tColourBuffers& colourBuffers, std::int32_t colourBufferId) {
  root = nullptr;
  geometry.clear();
  qz::qzProgressNotifierGroupCloser closer;
  if (mNotifier) mNotifier->beginStepGroupWeights({1.0, 1.0}, double(hierarchy.size()), &closer);
  const ExportColourBuffer* colours = nullptr;
  if (colourBufferId != 0) {
    const auto found = colourBuffers.find(colourBufferId);
    if (found == colourBuffers.end()) {
      pluginlog::Line(qz::CRITICAL) << "Export thread fail to retrieve color buffer";
      return false;
    }
    colours = &found->second;
  }

  std::map<kv::tPartInstanceId, qz::qzNode*> assemblies;
  std::vector<qz::qzPointer<qz::qzNode>> topLevel;
  for (std::size_t i = 0; i < hierarchy.size() && !cancelled(); ++i) {
    const kv::HierarchyExportResult& entry = hierarchy[i];
    BomPartRecord& part = parts[entry.partId];
    part.hasGeometry = entry.isLeaf;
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
      ExportGeometryEntry& shown = geometry[sourceModel];
      shown.leaves.push_back(node);
      link->geometryEntry = &shown;
      if (colours && entry.geometryInstanceId.type() == BuildSource)
        link->material = colours->materialOf(entry.geometryInstanceId.value());
    } else {
      node = new qz::qzNode();
      assemblies.emplace(entry.instanceId, node.get());
    }
    if (const auto parent = assemblies.find(entry.parentId); parent != assemblies.end() && parent->second != node.get())
      parent->second->attachChild(node.get());
    else
      topLevel.push_back(node);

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
  if (mNotifier) mNotifier->changeCurrentStep(double(hierarchy.size()), 1);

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

  mDefinitions.clear();
  tSignature signature;
  const bool built = buildInstanceDefinitions(root.get(), signature);
  mDefinitions.clear();
  return built;
}

bool ExportStructureBuilder::buildInstanceDefinitions(qz::qzSpatial* node, tSignature& signature) {
  if (cancelled()) return false;
  if (auto* group = dynamic_cast<qz::qzNode*>(node)) {
    for (int i = 0; i < group->getNbChildren(); ++i) {
      qz::qzSpatial* child = group->getChild(i);
      if (!child) continue;
      tSignature childSignature;
      if (!buildInstanceDefinitions(child, childSignature)) return false;
      signature.insert(signature.end(), childSignature.begin(), childSignature.end());
      const ExportTmpMetadata* childLink = ExportTmpMetadata::find(*child);
      const kv::tPartId childPart = childLink && childLink->hierarchyEntry ? childLink->hierarchyEntry->partId
                                                                           : kv::tPartId();
      signature.push_back({childPart, child->getLocalTransform(), nullptr});
    }
  }
  ExportTmpMetadata* link = ExportTmpMetadata::find(*node);
  if (!link) return false;
  const kv::tPartId partId = link->hierarchyEntry ? link->hierarchyEntry->partId : kv::tPartId();
  if (link->sourceModelBuildId != 0) signature.push_back({partId, qz::qzGenericTransformation<float>(), link->material});
  if (!link->partRecord) return true;

  std::vector<InstanceDefinition>& definitions = mDefinitions[partId];
  auto definition = std::find_if(definitions.begin(), definitions.end(),
                                 [&](const InstanceDefinition& candidate) { return candidate.signature == signature; });
  if (definition == definitions.end()) {
    definitions.push_back({qz::qzPointer<qz::qzInstanceDefId>(new qz::qzInstanceDefId()), signature});
    definition = definitions.end() - 1;
    link->representative = true;
  }
  auto* instance = new qz::qzInstanceMetaData(definition->id.get());
  if (link->instanceRecord) {
    metadataMapOf(link->instanceRecord->instanceMetadata, instance->editInstanceMd());
    qz::qzVariant::qzVariantMapImpl linkMetadata;
    if (metadataMapOf(link->instanceRecord->linkMetadata, linkMetadata))
      instance->editInstanceMd().mergeWith(linkMetadata, true);
  }
  node->setMetadata(instance);
  if (mNotifier) mNotifier->incrementCurrentStepProgress(1.0);
  return true;
}

void ExportStructureBuilder::removeSemanticMetadata(qz::qzSpatial& node) {
  if (!node.getMetadata(kSemanticMetadataTypeId)) return;
  std::vector<qz::qzPointer<qz::qzMetadataInterface>> kept;
  for (std::uint32_t i = 0; i < node.getMetadataQuantity(); ++i) {
    qz::qzMetadataInterface* metadata = node.getMetadataAt(i);
    if (metadata && metadata->getMetadataTypeId() != kSemanticMetadataTypeId) kept.emplace_back(metadata);
  }
  node.clearAllMetadatas();
  for (const auto& metadata : kept) node.setMetadata(metadata.get());
}

void ExportStructureBuilder::setMetadataRecursive(qz::qzSpatial* node, qz::qzMetadataInterface* metadata) {
  if (!node) return;
  node->setMetadata(metadata);
  if (auto* group = dynamic_cast<qz::qzNode*>(node))
    for (int i = 0; i < group->getNbChildren(); ++i) setMetadataRecursive(group->getChild(i), metadata);
}

} // namespace kv::client
