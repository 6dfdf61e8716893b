#pragma once

#include <LumerisPlugin/ExportStructureBuilder.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace qz {
class qzMaterialState;
class qzProgressNotifierInterface;
class qzSpatial;
} // namespace qz

namespace kv::client {

/// What a geometry copy inherits from the leaf it lies under when its own
/// nodes and their ancestors give nothing: a name and semantic metadata.
struct ExportInstanceContext {
  std::string name;
  qz::qzPointer<qz::qzSemanticMetaData> semanticMetadata;
};

/// The export thread's "attachGeomToPs" step: puts a copy of each source
/// model's geometry under every leaf that shows it, in the leaf's colour.
/// In a composite format (a structure extension is set) the copy is written
/// instead to one leaf file per instance definition in the folder
/// `outputDirectory`/`baseName`, named after the part ("name.ext", then
/// "name__1.ext", ...), and the leaf's external reference points at it; a
/// leaf whose source model brought no geometry gets no file. Copies share
/// the source's vertex and index buffers.
///
/// Used on the export worker thread for one job.
class LUMERISPLUGIN_EXPORT ExportGeometryAttacher {
public:
  struct Options {
    std::string outputDirectory;
    std::string baseName;
    std::string structureExtension;
    std::string geometryExtension;
    qz::qzVariant::qzVariantMapImpl geometryOptions;
  };

  /// `notifier` may be null.
  ExportGeometryAttacher(Options options, qz::qzProgressNotifierInterface* notifier);

  /// False, logged CRITICAL, for a leaf without ExportTmpMetadata, a
  /// composite leaf that is not an external reference, or a leaf file not
  /// written (unless cancelled); a cancel ends the step with true.
  bool attachGeomToPs(ExportStructureBuilder::tGeometryMap& geometry);

  /// A copy of `node` without its children, then a copy of each child: a
  /// geometry shares the source's buffers and takes `material` (or, when
  /// null, the source's own). Null for a null node or a failed clone.
  static qz::qzPointer<qz::qzSpatial> cloneGeometryNode(qz::qzSpatial* node, qz::qzMaterialState* material);
  /// Gives `node` the nearest ancestor's name and semantic metadata it
  /// lacks, then the context's, and an empty instance metadata when it has
  /// none. Always true.
  static bool applyInstanceContext(const ExportInstanceContext& context, qz::qzSpatial* node);
  /// The same for a node whose parent has had its context applied: what
  /// the ancestors give, the parent now holds, so only the parent is read.
  static void inheritInstanceContext(const ExportInstanceContext& context, qz::qzSpatial* node);

private:
  /// The name and semantic metadata `node` lacks, from `ancestor`.
  static void inheritFrom(qz::qzSpatial& ancestor, qz::qzSpatial& node);
  /// The context's name and semantic metadata `node` still lacks, and an
  /// empty instance metadata when it has none.
  static void completeInstanceContext(const ExportInstanceContext& context, qz::qzSpatial& node);
  bool cancelled() const;

  Options mOptions;
  qz::qzProgressNotifierInterface* mNotifier;
};

} // namespace kv::client
