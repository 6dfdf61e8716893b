#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzEngineInterface;
class qzGPUMaterialManager;
class qzGPUTextureBuffer;

/// For every instance 0 to the maximum id, the 16-bit index of the material
/// it is drawn with, kept in an RG8 texture (low byte in R, high byte in G)
/// that the lighting shaders read beside the material table.
///
/// An engine controller (priority 2147483647, so it runs last): writers
/// change the CPU copy only; `updateController` uploads it once per frame
/// and marks the scene dirty so that the engine draws again, `beforeDraw`
/// lets the material manager upload its own table. With an engine that does
/// not draw through OpenGL (or none) the entries stay on the CPU and there is
/// no material manager.
///
/// The table owns the manager it created; a manager given to the constructor
/// stays the caller's and must outlive the table. GUI thread only (the GL
/// context current) from construction to destruction.
class QZRENDERING_EXPORT qzMaterialStateTable : public qzGenericControllerInterface {
public:
  /// The engine is not owned. With an OpenGL engine and no manager given,
  /// the table makes one.
  qzMaterialStateTable(qzEngineInterface* engine, const std::string& name, qzGPUMaterialManager* manager = nullptr);
  ~qzMaterialStateTable() override;
  qzMaterialStateTable(const qzMaterialStateTable&) = delete;
  qzMaterialStateTable& operator=(const qzMaterialStateTable&) = delete;

  void updateController(qzGenericRenderingContext* context) override;
  void beforeDraw(qzGenericRenderingContext* context) override;
  void clearController() override {}

  /// Entries 0 to maxId, all 0, and a DEBUG "memory" line with the size. A
  /// table that cannot be held (maxId 4294967295, or no memory) stays empty
  /// with a WARNING.
  void initialize(std::uint32_t maxId);
  /// Indices above the maximum id are skipped; nothing on an empty table.
  void setMaterialIndex(const std::vector<std::uint32_t>& indices, std::uint16_t value);
  void setMaterialIndex(std::uint32_t index, std::uint16_t value);
  void setMaterialIndexForAll(std::uint16_t value);
  /// Every entry back to 0.
  void clearMaterialStateTable();
  /// False on an empty table or an index above the maximum id.
  bool getMaterialIndex(std::uint32_t index, std::uint16_t& value) const;

  const qzGPUTextureBuffer& getGPUBuffer() const;
  std::uint32_t getWidth() const;
  std::uint32_t getHeight() const;
  /// Null when the engine does not draw through OpenGL.
  qzGPUMaterialManager* getMaterialManager() const;
  /// 0 until `initialize`.
  std::uint32_t getMaxMaterialId() const;
  const std::string& getName() const;

private:
  struct Private;
  std::unique_ptr<Private> mPrivate;
};

} // namespace qz
