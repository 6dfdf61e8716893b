#pragma once

#include <LumerisPlugin/ExportColourBuffer.h>
#include <LumerisPlugin/ExportGeometryEntry.h>
#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/RetrieveBomOfHierarchy.h>

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzInstanceDefId.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz {
class qzMetadataInterface;
class qzProgressNotifierInterface;
} // namespace qz

namespace kv::client {

class ExportTmpMetadata;

/// Turns the flat hierarchy of an export job into its product structure: a
/// node per part instance under its parent, carrying its transformation,
/// its part's semantic metadata and an ExportTmpMetadata into the job's
/// data; leaves showing geometry are gathered per source model; nodes whose
/// subtrees match (part ids, child transformations, leaf materials, in
/// order) share one qzInstanceDefId, and the first of each is marked
/// representative. The export thread's "instanciatePs" step.
///
/// Used on the export worker thread for one job; the hierarchy, the maps
/// and the colour buffers must outlive the structure's use.
class LUMERISPLUGIN_EXPORT ExportStructureBuilder {
public:
  using tGeometryMap = std::map<std::uint32_t, ExportGeometryEntry>;
  using tColourBuffers = std::map<std::int32_t, ExportColourBuffer>;
  /// The source model build id of a geometry id's value; 0 for none.
  using tSourceModelOf = std::function<std::uint32_t(std::uint32_t geometryId)>;

  struct Options {
    /// The leaves are external references (a composite format).
    bool composite = false;
    /// 1: nodes named `instancePrefix` and the instance's value.
    std::int32_t nodeNaming = 0;
    std::string instancePrefix;
    double worldUnitsFactor = 1.0;
  };

  /// An item of an instance signature: a child (its part, its placement
  /// and its definition, which stands for its whole subtree, so that a
  /// signature grows with the children and not with the subtree), or the
  /// node's own geometry (its part and colour).
  struct SignatureItem {
    kv::tPartId partId;
    qz::qzGenericTransformation<float> transformation;
    const qz::qzMaterialState* material = nullptr;
    const qz::qzInstanceDefId* definition = nullptr;
    bool operator==(const SignatureItem& other) const {
      return partId == other.partId && transformation == other.transformation && material == other.material &&
             definition == other.definition;
    }
  };
  using tSignature = std::vector<SignatureItem>;

  struct InstanceDefinition {
    qz::qzPointer<qz::qzInstanceDefId> id;
    tSignature signature;
  };

  /// `notifier` may be null.
  ExportStructureBuilder(Options options, tSourceModelOf sourceModelOf, qz::qzProgressNotifierInterface* notifier);

  /// Builds `root` and `geometry` (both replaced). False, with CRITICAL
  /// "Export thread fail to retrieve color buffer", for an unknown non-zero
  /// `colourBufferId`; false without a line of its own for an entry without
  /// instance record or on a cancel.
  bool instanciatePs(const std::vector<kv::HierarchyExportResult>& hierarchy, tBomParts& parts,
                     tBomInstances& instances, qz::qzPointer<qz::qzNode>& root, tGeometryMap& geometry,
                     const tColourBuffers& colourBuffers, std::int32_t colourBufferId);

  /// The node's signature into `signature` (appended); gives every node of
  /// its subtree its definition's instance metadata, children first. The
  /// walk keeps its own stack, so a deep structure does not exhaust the
  /// thread's. False on a cancel or a node without ExportTmpMetadata.
  bool buildInstanceDefinitions(qz::qzSpatial* node, tSignature& signature);

  /// Removes the node's semantic metadata, the others staying in order.
  static void removeSemanticMetadata(qz::qzSpatial& node);
  /// Sets `metadata` on the node and on every node below it, depth first.
  static void setMetadataRecursive(qz::qzSpatial* node, qz::qzMetadataInterface* metadata);

private:
  bool cancelled() const;
  /// Gives `node`, whose signature is complete, its definition; null for a
  /// node without part record.
  const qz::qzInstanceDefId* define(qz::qzSpatial& node, ExportTmpMetadata& link, const tSignature& signature);

  Options mOptions;
  tSourceModelOf mSourceModelOf;
  qz::qzProgressNotifierInterface* mNotifier;
  /// One part's definitions in creation order, found by a hash of what a
  /// signature holds besides transformations (a part can have as many
  /// definitions as instances).
  struct PartDefinitions {
    std::vector<InstanceDefinition> list;
    std::unordered_multimap<std::size_t, std::size_t> byHash;
  };
  /// Only while instanciatePs runs.
  std::map<kv::tPartId, PartDefinitions> mDefinitions;
};

} // namespace kv::client
