#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzMetadataInterface.h>

#include <cstdint>

namespace qz {
class qzMaterialState;
class qzSpatial;
} // namespace qz

namespace kv {
struct HierarchyExportResult;
}

namespace kv::client {

struct BomPartRecord;
struct BomInstanceRecord;
struct ExportGeometryEntry;

/// Ties one node of an export's product structure to the running job's data.
/// It only links (nothing is owned or counted): every link is valid while
/// the job that made it runs. Never streamed: Load, Link and Save log
/// CRITICAL and mark the stream in error. A clone carries none of the links.
/// Built and read on the export thread.
class LUMERISPLUGIN_EXPORT ExportTmpMetadata : public qz::qzMetadataInterface {
public:
  static const qz::qzRtti TYPE;
  static constexpr std::int32_t kMetadataTypeId = 44;

  ExportTmpMetadata();
  ~ExportTmpMetadata() override;
  const qz::qzRtti& GetType() const override;

  void Load(qz::qzBaseStream& stream, qz::qzLink* link) override;
  void Link(qz::qzBaseStream& stream, qz::qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qz::qzBaseStream& stream) const override;
  int GetDiskUsed(const qz::qzBaseStream& stream) const override;
  bool Clone(qz::qzRttiInterface*& target) const override;

  /// The node's export link, or null.
  static ExportTmpMetadata* find(const qz::qzSpatial& node);

  /// Null on a synthetic root.
  BomPartRecord* partRecord = nullptr;
  BomInstanceRecord* instanceRecord = nullptr;
  /// Null on a synthetic root.
  const HierarchyExportResult* hierarchyEntry = nullptr;
  /// Leaves only.
  ExportGeometryEntry* geometryEntry = nullptr;
  /// From the colour snapshot; null keeps the geometry's own material.
  qz::qzMaterialState* material = nullptr;
  /// 0: the node shows no geometry.
  std::uint32_t sourceModelBuildId = 0;
  /// The first node of its instance definition (a synthetic root too).
  bool representative = false;
};

} // namespace kv::client
