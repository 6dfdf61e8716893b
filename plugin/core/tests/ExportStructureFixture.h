#pragma once

// A small exported product structure built by hand, with the links an
// export job attaches to its nodes, for the tests of what reads them.

#include <LumerisPlugin/BomRecords.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include <TaskCore/HierarchyExportResult.h>

#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSemanticMetaData.h>

#include <deque>
#include <initializer_list>
#include <utility>
#include <string>

namespace exporttest {

/// A variant map from literal entries.
inline qz::qzVariant::qzVariantMapImpl attributes(std::initializer_list<std::pair<const char*, qz::qzVariant>> entries) {
  qz::qzVariant::qzVariantMapImpl map;
  for (const auto& [key, value] : entries) map[key] = value;
  return map;
}

class ExportStructure {
public:
  /// A synthetic root: an export link that only says representative.
  qz::qzNode* root(const std::string& name = "RootNode") {
    qz::qzNode* node = new qz::qzNode();
    node->SetName(name);
    auto* link = new kv::client::ExportTmpMetadata();
    link->representative = true;
    node->setMetadata(link);
    mRoot = node;
    return node;
  }

  /// A part of the structure: its record, shared by every node of the part.
  kv::client::BomPartRecord* part(const std::string& name, qz::qzVariant::qzVariantMapImpl attributes,
                                  bool hasGeometry, const std::string& sourceModelPath = std::string()) {
    kv::client::BomPartRecord& record = mParts.emplace_back();
    record.name = name;
    record.hasGeometry = hasGeometry;
    record.sourceModelPath = sourceModelPath;
    if (!attributes.empty()) {
      record.semanticMetadata = new qz::qzSemanticMetaData();
      record.semanticMetadata->edit() = std::move(attributes);
    }
    return &record;
  }

  /// A node of the part under parent, as the structure step names and links
  /// it; `definition` counts the node as one more instance.
  qz::qzNode* node(qz::qzNode* parent, kv::client::BomPartRecord* part, qz::qzInstanceDefId* definition,
                   bool representative, std::uint32_t instanceValue) {
    qz::qzNode* node = new qz::qzNode();
    node->SetName(part->name);
    kv::HierarchyExportResult& entry = mEntries.emplace_back();
    entry.instanceId = kv::tPartInstanceId(instanceValue, kv::SourceName(0));
    auto* link = new kv::client::ExportTmpMetadata();
    link->partRecord = part;
    link->hierarchyEntry = &entry;
    link->representative = representative;
    node->setMetadata(link);
    if (part->semanticMetadata) node->setMetadata(part->semanticMetadata.get());
    node->setMetadata(new qz::qzInstanceMetaData(definition));
    if (parent) parent->attachChild(node);
    return node;
  }

  qz::qzPointer<qz::qzNode> mRoot;

private:
  std::deque<kv::client::BomPartRecord> mParts;
  std::deque<kv::HierarchyExportResult> mEntries;
};

} // namespace exporttest
